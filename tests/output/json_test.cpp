// The JSON writer: string escaping of any bytes, numbers that read back exactly, member order,
// and the report of one START.
#include "output/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "output/run_report.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

// Tables and direct checks pin the exact text that the JSON code produces, from the bottom up.
// JsonString and JsonNumber are tested alone first, since object and report text is built of such
// strings and numbers. JsonValue is then checked for member order and layout, and RunJson and
// PointsCsv for the text of a complete run. The comparisons are of full strings, so a changed
// blank or line break in the writer fails here even where the JSON would still parse. No state is
// shared between the tests.
struct EscapeRow {
  std::string label;
  std::string text;
  std::string json;
};

class JsonStringEscapes : public testing::TestWithParam<EscapeRow> {};

TEST_P(JsonStringEscapes, GivesValidJsonForAnyBytes) {
  EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

using namespace std::string_literals;

// Malformed input costs one U+FFFD (EF BF BD) per byte, not one per sequence: ED A0 80 gives
// three. In the last row the stray E8 must not swallow the quote after it, or the string would end
// unescaped. The s suffix keeps the NUL, at which a plain literal would be cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringEscapes,
    testing::Values(
        EscapeRow{"plain", "0.656", "\"0.656\""}, EscapeRow{"empty", "", "\"\""},
        EscapeRow{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        EscapeRow{"short escapes", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        EscapeRow{"NUL inside", "a\0b"s, "\"a\\u0000b\""},
        EscapeRow{"other controls and DEL", "\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        EscapeRow{"slash stays", "1/2", "\"1/2\""},
        EscapeRow{"Japanese stays", "計算できません", "\"計算できません\""},
        EscapeRow{"four-byte character stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        EscapeRow{"stray byte",
                  "1\xFF"
                  "2",
                  "\"1\xEF\xBF\xBD"
                  "2\""},
        EscapeRow{"lone continuation", "\x80", "\"\xEF\xBF\xBD\""},
        EscapeRow{"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeRow{"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeRow{"beyond U+10FFFF", "\xF4\x90\x80\x80",
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeRow{"cut off at the end", "a\xE8\xA8", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeRow{"cut off before a quote", "\xE8\"", "\"\xEF\xBF\xBD\\\"\""}),
    RowName());

// The fixed seed makes a failure repeatable. Random bit patterns spread over all exponents, which
// uniformly drawn values would not.
TEST(JsonNumbers, ReadBackAsTheSameDouble) {
  std::mt19937_64 random(12);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = JsonNumber(value);
    const double back = std::strtod(text.c_str(), nullptr);
    // Compares bits, because == would accept 0 for -0.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
  EXPECT_EQ(JsonNumber(-0.2), "-0.2");
  EXPECT_EQ(JsonNumber(0.7830000000000008), "0.7830000000000008");
  EXPECT_EQ(JsonNumber(1.59594559789866e-16), "1.59594559789866e-16");
  EXPECT_EQ(JsonNumber(-0.0), "-0");
  // The smallest subnormal needs only one digit to read back.
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::denorm_min()), "5e-324");
}

TEST(JsonNumbers, NonFiniteBecomesNull) {
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonNumber(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
}

// The second Set("b") changes the value from 1 to true but leaves b before a. Report readers see
// members in the order of their first Set.
TEST(JsonValues, MembersKeepTheirOrderAndSetReplacesInPlace) {
  JsonValue object = JsonValue::Object();
  object.Set("b", 1).Set("a", "x").Set("b", true);
  EXPECT_EQ(object.Text(), "{\"b\": true, \"a\": \"x\"}");
  ASSERT_NE(object.Find("a"), nullptr);
  EXPECT_EQ(object.Find("c"), nullptr);
}

// The list breaks into lines because it holds an object, even an empty one; empty containers
// themselves stay closed up as {} and [].
TEST(JsonValues, NestedValuesGoOneALineAndScalarsStayTogether) {
  JsonValue inner = JsonValue::MakeArray();
  inner.Append(1).Append(nullptr).Append(JsonValue::Object());
  JsonValue object = JsonValue::Object();
  object.Set("list", std::move(inner)).Set("empty", JsonValue::MakeArray());
  EXPECT_EQ(object.Text(), "{\n  \"list\": [\n    1,\n    null,\n    {}\n  ],\n  \"empty\": []\n}");
}

TEST(RunReport, NamesTheFiguresAndCarriesTheEndAndThePoints) {
  // Figures are matched to names by position: index 0 is Voc, index 8 is Rsc. They stay strings in
  // the JSON, so their digits appear as given.
  std::array<std::string, 9> figures = {"0.656", "-4.999", "2.512",  "0.531",    "-4.731",
                                        "0.766", "5.024",  "12.865", "50009.968"};
  RunBoxes boxes;
  boxes.error = "'\x01' は浮動小数点数ではありません.";
  boxes.expReport = "exp: OVERFLOW error";
  const std::vector<ListedPoint> points = {
      {-0.2, -0.005003040000029676, "-0.2     -5.00304000002968"},
      {1.59594559789866e-16, -0.004999020191680049, "1.59594559789866E-16     -4.99902019168005"}};
  EXPECT_EQ(
      RunJson(figures, boxes, points).Text(),
      "{\n"
      "  \"scan\": {\"Voc\": \"0.656\", \"Isc\": \"-4.999\", \"Pmax\": \"2.512\", "
      "\"Vmax\": \"0.531\", \"Imax\": \"-4.731\", \"FF\": \"0.766\", \"Eta\": \"5.024\", "
      "\"Roc\": \"12.865\", \"Rsc\": \"50009.968\", "
      "\"error\": \"'\\u0001' は浮動小数点数ではありません.\", "
      "\"exp\": \"exp: OVERFLOW error\"},\n"
      "  \"points\": [\n"
      "    {\"V\": -0.2, \"I\": -0.005003040000029676, \"line\": \"-0.2     -5.00304000002968\"},\n"
      "    {\"V\": 1.59594559789866e-16, \"I\": -0.004999020191680049, "
      "\"line\": \"1.59594559789866E-16     -4.99902019168005\"}\n"
      "  ]\n"
      "}");
  EXPECT_EQ(PointsCsv(points),
            "V,I\n-0.2,-0.005003040000029676\n1.59594559789866e-16,-0.004999020191680049\n");
  EXPECT_EQ(PointsCsv({}), "V,I\n");
}

// An empty run still has both scan and points, so a member set later comes third.
TEST(RunReport, AMemberAddsAfterScanAndPoints) {
  JsonValue run = RunJson({}, RunBoxes{}, {});
  run.Set("exact", JsonValue::Object().Set("Voc", 0.5));
  const auto& members = run.ObjectMembers();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "scan");
  EXPECT_EQ(members[1].first, "points");
  EXPECT_EQ(members[2].first, "exact");
}

}  // namespace
}  // namespace velkid
