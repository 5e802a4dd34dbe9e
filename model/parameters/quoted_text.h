// How a message quotes a text the user gave (a parameter text, a file name): whole up to
// kQuotedWholeBytes, a longer one by its first and last kQuotedEndBytes around "…" (U+2026),
// each end cut back to whole UTF-8 sequences. A message about a text of any length then stays a
// few kilobytes long; the window's message box shows the same (its first and last 500
// characters).
//   QuotedPart("abc") -> "abc"
//   QuotedPart(std::string(70000, 'x')) -> 2000 x "…" 2000 x (4003 bytes)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkid {

inline constexpr std::size_t kQuotedWholeBytes = 65536;
inline constexpr std::size_t kQuotedEndBytes = 2000;

std::string QuotedPart(std::string_view text);

}  // namespace velkid
