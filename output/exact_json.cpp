#include "output/exact_json.h"

#include "output/exact_table.h"
#include "output/figure_text.h"

namespace velkid {

JsonValue ExactJson(const ExactFigures& exact) {
  JsonValue member = JsonValue::Object();
  JsonValue why = JsonValue::Object();
  bool anyMissing = false;
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    const char* name = kFigureNames[i];
    const ExactValue& value = exact.values[i];
    if (value.exists()) {
      member.Set(name, InWindowUnits(i, value.value));
    } else {
      member.Set(name, nullptr);
      why.Set(name, ExactGapText(value.gap, TableLanguage::English));
      anyMissing = true;
    }
  }
  if (anyMissing) member.Set("why", std::move(why));
  return member;
}

}  // namespace velkid
