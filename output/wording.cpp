#include "output/wording.h"

#include <atomic>

namespace velkid {
namespace {

std::atomic<Translator> installed{nullptr};

}  // namespace

void SetTranslator(Translator translator) { installed.store(translator); }

std::string Word(const char* context, const char* source) {
  const Translator translator = installed.load();
  return translator != nullptr ? translator(context, source) : std::string(source);
}

}  // namespace velkid
