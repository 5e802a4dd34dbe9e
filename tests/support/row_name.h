// Names parameterised test rows after their `label`, with every character that GoogleTest does
// not accept in a name turned into "_" ("Voc window missed" -> "Voc_window_missed").
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace velkid {

struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    std::string name = info.param.label;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

}  // namespace velkid
