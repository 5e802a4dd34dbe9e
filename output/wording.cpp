/*
 * Words a source text either through the installed translator or, in English(), by a binary search
 * of the compiled-in table; both fall back to the source itself, and Filled() puts values into a
 * pattern.
 */
#include "output/wording.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace velkid {
namespace {

std::atomic<Translator> installed{nullptr};

constexpr CatalogueEntry kEnglish[] = {
#include "output/english_catalogue.inc"
};

// The table must be sorted by this same order, or the binary search in English() misses entries.
bool Before(const CatalogueEntry& entry, const char* context, const char* source) {
  const int byContext = std::strcmp(entry.context, context);
  return byContext < 0 || (byContext == 0 && std::strcmp(entry.source, source) < 0);
}

}  // namespace

void SetTranslator(Translator translator) { installed.store(translator); }

std::string Word(const char* context, const char* source) {
  // Loaded once, so a SetTranslator(nullptr) between the test and the call cannot make it call
  // null.
  const Translator translator = installed.load();
  return translator != nullptr ? translator(context, source) : std::string(source);
}

std::span<const CatalogueEntry> EnglishCatalogue() { return kEnglish; }

std::string English(const char* context, const char* source) {
  const CatalogueEntry* end = std::end(kEnglish);
  const CatalogueEntry* found = std::lower_bound(
      std::begin(kEnglish), end, 0,
      [&](const CatalogueEntry& entry, int) { return Before(entry, context, source); });
  if (found != end && std::strcmp(found->context, context) == 0 &&
      std::strcmp(found->source, source) == 0)
    return found->english;
  return source;
}

std::string Filled(const std::string& pattern, std::initializer_list<std::string> texts) {
  const std::vector<std::string> fill(texts);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // fill.size() stands for no placeholder: with two texts, "%3" gives 2, fails the test below
    // and is copied unchanged.
    const std::size_t number = next >= '1' && next <= '9' ? std::size_t(next - '1') : fill.size();
    if (pattern[i] == '%' && number < fill.size()) {
      out += fill[number];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace velkid
