#include "model/parameters/quoted_text.h"

namespace velkid {
namespace {

// A byte that continues a UTF-8 sequence (10xxxxxx): no end is cut before one. A sequence has
// at most three of them; more in a row are no character, and the cut stays near its place.
bool ContinuesSequence(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
constexpr int kMostContinuationBytes = 3;

}  // namespace

std::string QuotedPart(std::string_view text) {
  if (text.size() <= kQuotedWholeBytes) return std::string(text);
  std::size_t headEnd = kQuotedEndBytes;
  for (int i = 0; i < kMostContinuationBytes && ContinuesSequence(text[headEnd]); ++i) --headEnd;
  std::size_t tailStart = text.size() - kQuotedEndBytes;
  for (int i = 0; i < kMostContinuationBytes && ContinuesSequence(text[tailStart]); ++i)
    ++tailStart;
  std::string quoted;
  quoted.reserve(headEnd + 3 + (text.size() - tailStart));
  quoted.append(text.substr(0, headEnd));
  quoted.append("\u2026");
  quoted.append(text.substr(tailStart));
  return quoted;
}

}  // namespace velkid
