// How a message quotes a text of any length: whole up to 64 KiB, else its two ends around "…",
// never half a UTF-8 sequence.
#include "model/parameters/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/row_name.h"

namespace velkid {
namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kEllipsis = "\u2026";

struct QuoteCase {
  const char* label;
  std::string text;
  std::string quoted;
};

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, KeepsTheEndsOfALongText) {
  const QuoteCase& row = GetParam();
  const std::string quoted = QuotedPart(row.text);
  EXPECT_EQ(quoted.size(), row.quoted.size()) << row.label;
  EXPECT_TRUE(quoted == row.quoted) << row.label << ": " << quoted.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Quote,
    testing::Values(QuoteCase{"empty", "", ""}, QuoteCase{"short", "abc", "abc"},
                    QuoteCase{"NUL and invalid bytes", std::string("a\0\xff", 3),
                              std::string("a\0\xff", 3)},
                    QuoteCase{"64 KiB whole", std::string(65536, 'a'), std::string(65536, 'a')},
                    QuoteCase{"one byte more", std::string(32768, 'a') + std::string(32769, 'b'),
                              std::string(2000, 'a') + kEllipsis + std::string(2000, 'b')},
                    // 1 + 3 k bytes: the 2000th byte and the tail's first fall inside a character.
                    QuoteCase{"three-byte characters", "a" + Repeat("あ", 30000),
                              "a" + Repeat("あ", 666) + kEllipsis + Repeat("あ", 666)},
                    // Four-byte characters end to end: 2000 bytes are 500 whole ones at either end.
                    QuoteCase{"four-byte characters", Repeat("𝄞", 20000),
                              Repeat("𝄞", 500) + kEllipsis + Repeat("𝄞", 500)},
                    QuoteCase{"four-byte characters after one byte", "a" + Repeat("𝄞", 20000),
                              "a" + Repeat("𝄞", 499) + kEllipsis + Repeat("𝄞", 500)},
                    // Stray continuation bytes: no character is longer than four bytes, so each end
                    // gives up at most three of them.
                    QuoteCase{"continuation bytes only", std::string(70000, '\x80'),
                              std::string(1997, '\x80') + kEllipsis + std::string(1997, '\x80')}),
    RowName());

}  // namespace
}  // namespace velkid
