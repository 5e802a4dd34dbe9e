// The texts of the scan-versus-exact table: units, 15 digits, differences, and what stands in a
// cell when the scan wrote nothing or the exact figure does not exist.
#include "output/exact_table.h"

#include <gtest/gtest.h>

#include "output/messages.h"
#include "output/wording.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

struct NumberRow {
  const char* label;
  double value;
  const char* text;
};
class ExactNumber : public testing::TestWithParam<NumberRow> {};
TEST_P(ExactNumber, FifteenSignificantDigitsWithoutLocale) {
  EXPECT_EQ(ExactNumberText(GetParam().value), GetParam().text);
}
// The value is cut to 15 significant digits by rounding: 0.65496156165569512 loses its final 12
// and becomes 0.654961561655695. Negative zero must come out as a plain 0, so that no cell of the
// table shows a lone minus sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExactNumber,
    testing::Values(NumberRow{"fifteen digits", 0.65496156165569512, "0.654961561655695"},
                    NumberRow{"trailing zeros dropped", 0.25, "0.25"},
                    NumberRow{"negative", -4.9990001996645601, "-4.99900019966456"},
                    NumberRow{"huge", 1e30, "1e+30"}, NumberRow{"negative zero", -0.0, "0"},
                    NumberRow{"rounds up at the 15th", 2.99999999999999999, "3"}),
    RowName());

// Gives each figure the same value and no gap; a test that needs a missing figure overwrites its
// entry afterwards. The value is in base units (V, A, W, a fraction), so a single number is enough
// to show the different unit scalings.
ExactFigures AllExact(double value) {
  ExactFigures f;
  for (ExactValue& v : f.values) v = {value, ExactGap::None};
  return f;
}

// A scan column in which this START computed every figure with the given texts.
ScanColumn Computed(const std::array<std::string, 9>& texts) {
  // The texts go in by figure index: Voc is 0, Isc 1, FF 5, Eta 6, Roc 7 and Rsc 8. The false says
  // that the text is not left over from an earlier START, and the empty list that no input came
  // from one.
  ScanColumn column;
  for (std::size_t i = 0; i < texts.size(); ++i)
    column.figures[i] = {ScanOutcome::kComputed, texts[i], false, {}};
  return column;
}

// Roc first, then Rsc. The values differ from each other and from the slope value the chord test
// uses (10), so a chord taken for the other chord or for the slope shows up in the expected text.
const ExactChords kBothChords{ExactValue{2.0, ExactGap::None}, ExactValue{3.0, ExactGap::None}};
// Up to Eta a row's position equals its figure index, so tests use plain numbers there. Roc and
// Rsc each take two rows, a chord and a slope, and those are looked up by name.
constexpr std::size_t kRow(ComparisonRow row) { return static_cast<std::size_t>(row); }

TEST(ExactComparison, FiguresInWindowUnitsWithDifference) {
  // The scan texts are already in the units of the window, so the exact value must be scaled
  // before subtracting. For Isc, 0.005 A becomes 5 mA and -4.999 - 5 = -9.999. For Voc there is no
  // scaling: 0.656 - 0.005 = 0.651, and 0.651 / 0.005 = 130.2, which is 13020 % and prints with
  // four digits as +1.302e+04 %.
  const ScanColumn scan = Computed(
      {"0.656", "-4.999", "2.512", "0.531", "-4.731", "0.766", "5.024", "12.865", "50009.968"});
  const auto rows = CompareWithScan(scan, AllExact(0.005), kBothChords, TableLanguage::English);
  ASSERT_EQ(rows.size(), kComparisonRowCount);
  EXPECT_EQ(rows[0].exact, "0.005");  // V stays V
  EXPECT_EQ(rows[1].exact, "5");      // A shown in mA
  EXPECT_EQ(rows[2].exact, "5");      // W shown in mW
  EXPECT_EQ(rows[6].exact, "0.5");    // fraction shown in %
  EXPECT_EQ(rows[6].unit, "%");
  EXPECT_EQ(rows[0].difference, "+0.651");
  EXPECT_EQ(rows[0].relative, "+1.302e+04 %");
  EXPECT_EQ(rows[1].difference, "-9.999");
  EXPECT_EQ(rows[5].figure, "FF");
  EXPECT_EQ(rows[6].figure, "Eta");
}

// Roc and Rsc: the scan's chord beside the exact chord, then the slope alone without a scan.
TEST(ExactComparison, ChordBesideChordAndSlopeOnItsOwnLine) {
  // The last two texts are the scan's Roc and Rsc. They are compared with the chords and not with
  // the slope: 2.5 - 2 = 0.5, which is 25 % of 2, and 3.5 - 3 = 0.5. The slope rows take their 10
  // from AllExact and have no scan value to subtract.
  const ScanColumn scan =
      Computed({"0.656", "-4.999", "2.512", "0.531", "-4.731", "0.766", "5.024", "2.5", "3.5"});
  for (TableLanguage language : {TableLanguage::English, TableLanguage::Installed}) {
    const bool ja = language == TableLanguage::Installed;  // no translator: the source
    const auto rows = CompareWithScan(scan, AllExact(10.0), kBothChords, language);
    const ExactComparisonRow& rocChord = rows[kRow(ComparisonRow::RocChord)];
    EXPECT_EQ(rocChord.figure, ja ? "Roc 弦" : "Roc chord");
    EXPECT_EQ(rocChord.unit, "Ω");
    EXPECT_EQ(rocChord.scan, "2.5");
    EXPECT_EQ(rocChord.exact, "2");
    EXPECT_EQ(rocChord.difference, "+0.5");
    EXPECT_EQ(rocChord.relative, "+25 %");
    const ExactComparisonRow& rocSlope = rows[kRow(ComparisonRow::RocSlope)];
    EXPECT_EQ(rocSlope.figure, ja ? "Roc 傾き" : "Roc slope");
    EXPECT_EQ(rocSlope.scan, ja ? "(スキャンにない)" : "(not scanned)");
    EXPECT_EQ(rocSlope.exact, "10");
    EXPECT_EQ(rocSlope.difference, "-");
    EXPECT_EQ(rows[kRow(ComparisonRow::RscChord)].exact, "3");
    EXPECT_EQ(rows[kRow(ComparisonRow::RscChord)].difference, "+0.5");
    EXPECT_EQ(rows[kRow(ComparisonRow::RscSlope)].exact, "10");
  }
}

TEST(ExactComparison, ChordTheScanDidNotDrawSaysSo) {
  ScanColumn scan = Computed({"0.656", "", "", "", "", "", "", "", ""});
  scan.figures[7] = {ScanOutcome::kNotFound, "", false, {}};
  // The empty Roc entry means that there is no chord to compute an exact value for. That empties
  // only the chord row; the slope does not depend on the scan's points and still shows 1.
  const ExactChords onlyRsc{std::nullopt, ExactValue{3.0, ExactGap::None}};
  const auto rows = CompareWithScan(scan, AllExact(1.0), onlyRsc, TableLanguage::English);
  EXPECT_EQ(rows[kRow(ComparisonRow::RocChord)].scan, "not found");
  EXPECT_EQ(rows[kRow(ComparisonRow::RocChord)].exact, "none: the scan drew no chord");
  EXPECT_EQ(rows[kRow(ComparisonRow::RocChord)].difference, "-");
  EXPECT_EQ(rows[kRow(ComparisonRow::RocSlope)].exact, "1");
}

// The scan cell of a figure this START did not compute says what happened instead, and no
// difference is drawn from a text it did not compute.
struct OutcomeRow {
  const char* label;
  ScanFigure figure;
  TableLanguage language;
  const char* scan;
};
class ScanCell : public testing::TestWithParam<OutcomeRow> {};
TEST_P(ScanCell, SaysWhatThisStartDidAndDiffersOnlyWhenComputed) {
  const OutcomeRow& row = GetParam();
  ScanColumn column;
  // The error is set for every row of the table, also for outcomes that have nothing to do with
  // it. The cells for a computed or not found figure must therefore follow the outcome of the
  // figure and not the mere presence of an error.
  column.error = ComputationError{FpErrorKind::kZeroDivide, ErrorSite::kFigure, Figure::FF, {}};
  column.figures[FigureIndex(Figure::FF)] = row.figure;
  // FF has no unit, so 0.5 is used as it stands: 0.75 - 0.5 = 0.25, which is 50 % of 0.5.
  const auto rows = CompareWithScan(column, AllExact(0.5), {}, row.language);
  const ExactComparisonRow& ff = rows[FigureIndex(Figure::FF)];
  EXPECT_EQ(ff.scan, row.scan);
  // A figure computed from an earlier START's values also shows a number, 0.75, yet gets no
  // difference: the outcome decides, not whether the cell holds text that could be read as a
  // number.
  const bool computed = row.figure.outcome == ScanOutcome::kComputed;
  EXPECT_EQ(ff.difference, computed ? "+0.25" : "-");
  EXPECT_EQ(ff.relative, computed ? "+50 %" : "-");
}
constexpr TableLanguage kEn = TableLanguage::English;
constexpr TableLanguage kJa = TableLanguage::Installed;
// The same leftover 0.75 is worded in two ways. With the flag true it is from an earlier START;
// with the flag false beside an error it was written by this START before the error struck. The
// list at the end of a figure names the earlier values it was computed from, joined by commas when
// there are several.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ScanCell,
    testing::Values(
        OutcomeRow{"computed", {ScanOutcome::kComputed, "0.75", false, {}}, kEn, "0.75"},
        OutcomeRow{"not found", {ScanOutcome::kNotFound, "", false, {}}, kEn, "not found"},
        OutcomeRow{"not found ja", {ScanOutcome::kNotFound, "", false, {}}, kJa, "見つからない"},
        OutcomeRow{"not found, an earlier START's text",
                   {ScanOutcome::kNotFound, "0.75", true, {}},
                   kEn,
                   "not found; the box's 0.75 is left from an earlier START"},
        OutcomeRow{"not found, an earlier START's text ja",
                   {ScanOutcome::kNotFound, "0.75", true, {}},
                   kJa,
                   "見つからない / 欄の 0.75 は前回のSTARTの値"},
        OutcomeRow{
            "error", {ScanOutcome::kError, "", false, {}}, kEn, "error: 0 による浮動小数点数除算."},
        OutcomeRow{"error ja",
                   {ScanOutcome::kError, "", false, {}},
                   kJa,
                   "エラー: 0 による浮動小数点数除算."},
        OutcomeRow{"error after this START's own earlier value",
                   {ScanOutcome::kError, "0.75", false, {}},
                   kEn,
                   "error: 0 による浮動小数点数除算.; the box's 0.75 is from before the error"},
        OutcomeRow{"not reached",
                   {ScanOutcome::kNotReached, "", false, {}},
                   kEn,
                   "not reached (START ended with the error)"},
        OutcomeRow{"not reached ja",
                   {ScanOutcome::kNotReached, "", false, {}},
                   kJa,
                   "未計算 (START がエラーで終了)"},
        OutcomeRow{"from an earlier Voc",
                   {ScanOutcome::kFromEarlier, "0.75", false, {Figure::Voc}},
                   kEn,
                   "0.75 (from the Voc of an earlier START)"},
        OutcomeRow{"from an earlier Voc ja",
                   {ScanOutcome::kFromEarlier, "0.75", false, {Figure::Voc, Figure::Isc}},
                   kJa,
                   "0.75 (前回のSTARTの Voc, Isc から計算)"}),
    RowName());

// The cleared mark outranks the figures: the column still holds computed texts such as 0.656, but
// none may reach a cell or a difference.
TEST(ExactComparison, EmptyColumnLeavesEveryScanCellEmpty) {
  ScanColumn column = Computed({"0.656", "", "", "", "", "", "", "12.865", "1"});
  column.cleared = true;
  const auto rows = CompareWithScan(column, AllExact(1.0), {}, TableLanguage::English);
  for (const ExactComparisonRow& row : rows) {
    EXPECT_EQ(row.scan, "") << row.figure;
    EXPECT_EQ(row.difference, "-") << row.figure;
  }
  EXPECT_EQ(rows[kRow(ComparisonRow::RocChord)].exact, "-");  // no chord to speak of
  EXPECT_EQ(rows[0].exact, "1");                              // the exact side stays
}

// The gap makes the figure missing, not the 0.0 stored beside it. Although the scan computed
// 0.656, there is nothing to subtract, so both difference cells hold a dash.
TEST(ExactComparison, MissingExactFigureSaysWhyAndHasNoDifference) {
  const ScanColumn scan = Computed({"0.656", "", "", "", "", "", "", "", ""});
  ExactFigures f = AllExact(1.0);
  f.values[0] = {0.0, ExactGap::NoPower};
  auto rows = CompareWithScan(scan, f, {}, TableLanguage::English);
  EXPECT_EQ(rows[0].exact, "none: Jph*S <= 0: no power quadrant");
  EXPECT_EQ(rows[0].difference, "-");
  EXPECT_EQ(rows[0].relative, "-");
  rows = CompareWithScan(scan, f, {}, TableLanguage::Installed);
  EXPECT_EQ(rows[0].exact, "なし: Jph·S ≦ 0 (発電する領域がない)");
  EXPECT_EQ(rows[6].figure, "η");
}

// A face's translation, marked so that a test can tell it from the catalogue's English.
std::string Marked(const char*, const char* source) { return std::string("[") + source + "]"; }
// The translator is shared by the whole process. The destructor removes it however the test ends;
// otherwise later tests that expect the untranslated Japanese source would see brackets. It resets
// to none and does not restore an earlier translator, so two of these must not be nested.
struct MarkedTranslator {
  MarkedTranslator() { SetTranslator(&Marked); }
  ~MarkedTranslator() { SetTranslator(nullptr); }
};

// velkid-cli's English comes from the catalogue built into the output layer, whatever the face
// installed; the installed language is the face's, for every text of the table. The error
// report is the face's message box in both.
TEST(ExactComparison, EnglishIsTheCataloguesWhateverTheFaceInstalled) {
  // Must be alive before the first text is made. From here on, brackets in a result prove that the
  // text went through the installed translator.
  const MarkedTranslator marked;
  ScanColumn scan = Computed({"0.656", "", "", "", "", "", "", "", ""});
  scan.figures[1] = {ScanOutcome::kNotFound, "", false, {}};
  scan.figures[5] = {ScanOutcome::kError, "", false, {}};
  scan.error = ComputationError{FpErrorKind::kZeroDivide, ErrorSite::kFigure, Figure::FF, {}};
  ExactFigures exact = AllExact(1.0);
  exact.values[2] = {0.0, ExactGap::NoPower};
  const auto english = CompareWithScan(scan, exact, {}, TableLanguage::English);
  EXPECT_EQ(english[1].scan, "not found");
  EXPECT_EQ(english[2].exact, "none: Jph*S <= 0: no power quadrant");
  EXPECT_EQ(english[5].scan, "error: [0 による浮動小数点数除算].");
  EXPECT_EQ(english[6].figure, "Eta");
  EXPECT_EQ(english[kRow(ComparisonRow::RocSlope)].figure, "Roc slope");
  const auto installed = CompareWithScan(scan, exact, {}, TableLanguage::Installed);
  EXPECT_EQ(installed[1].scan, "[見つからない]");
  // The brackets are nested because the reason is translated on its own and then placed in the
  // translated phrase around it.
  EXPECT_EQ(installed[2].exact, "[なし: [Jph·S ≦ 0 (発電する領域がない)]]");
  EXPECT_EQ(installed[6].figure, "[η]");
  EXPECT_EQ(ComparisonHeaders(TableLanguage::English)[4], "scan - exact");
  EXPECT_EQ(ComparisonHeaders(TableLanguage::Installed)[4], "[差 (スキャン − 厳密解)]");
  // Only the error report carries brackets here; the sentence around it and the place, FF, are the
  // catalogue's English.
  EXPECT_EQ(ScanSummaryText(scan, TableLanguage::English),
            "START ended with an error: [0 による浮動小数点数除算]. (at FF)");
}

// Here the gap is None, so zero is a real exact value: the difference stands, but a relative one
// would divide by zero.
TEST(ExactComparison, ZeroExactValueHasNoRelativeDifference) {
  const ScanColumn scan = Computed({"0.001", "", "", "", "", "", "", "", ""});
  const auto rows = CompareWithScan(scan, AllExact(0.0), {}, TableLanguage::English);
  EXPECT_EQ(rows[0].difference, "+0.001");
  EXPECT_EQ(rows[0].relative, "-");
}

TEST(ExactComparison, EveryGapHasAReasonInBothLanguages) {
  // The list is written by hand, so a new gap has to be added here to be covered. None is left out
  // because it marks a figure that exists.
  for (ExactGap gap : {ExactGap::Refused, ExactGap::NoForwardDiode, ExactGap::NoPower,
                       ExactGap::OutOfRange, ExactGap::BeyondPrecision, ExactGap::NoConvergence}) {
    EXPECT_NE(ExactGapText(gap, TableLanguage::English), "");
    EXPECT_NE(ExactGapText(gap, TableLanguage::Installed), "");
  }
}

TEST(ExactComparison, PlainTextAlignsColumns) {
  // A column left at its defaults reads as not found in the Voc row, with no START behind it.
  ScanColumn scan;
  const auto rows = CompareWithScan(scan, AllExact(1.0), {}, TableLanguage::English);
  const std::string text = ComparisonText(rows, TableLanguage::English);
  // Each column is as wide as its longest cell plus two spaces. The exact column is set by "none:
  // the scan drew no chord", 28 characters, so "exact" is padded to 30. The search for the Voc row
  // starts with a line break to tie it to the start of a line.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "figure     unit  scan           exact                         scan - exact  relative");
  EXPECT_NE(text.find("\nVoc        V     not found      1                             -"),
            std::string::npos);
}

struct ChordPointsRow {
  const char* label;
  ChordPairs pairs;
  TableLanguage language;
  const char* text;
};
class ChordPoints : public testing::TestWithParam<ChordPointsRow> {};
TEST_P(ChordPoints, NameTheListedPointsAsTheListingWritesThem) {
  EXPECT_EQ(ChordPointsText(GetParam().pairs, GetParam().language), GetParam().text);
}
// The true marks the point as present; an entry left as {} counts as absent. The four entries of a
// pair list are the two Roc points, then the two Rsc points.
constexpr ChordPoint kHeld(double V, double I) { return {V, I, true}; }
// A chord needs both of its points, so a single Roc point gives no text at all, while a full Rsc
// pair is named even without Roc. Only the voltages are printed, and the exponent has a capital E
// (1.5E-16), unlike the 1e+30 of the exact numbers.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChordPoints,
    testing::Values(ChordPointsRow{"none", {}, kEn, ""},
                    ChordPointsRow{"half a pair", {kHeld(0.654, -1e-4), {}, {}, {}}, kEn, ""},
                    ChordPointsRow{
                        "both",
                        {kHeld(0.654, -1e-4), kHeld(0.783, 0.00996), kHeld(-0.001, -0.005),
                         kHeld(1.5e-16, -0.005)},
                        kEn,
                        "chords through the listed points: Roc V = 0.654 and 0.783 V, Rsc V = "
                        "-0.001 and 1.5E-16 V"},
                    ChordPointsRow{"Rsc only ja",
                                   {{}, {}, kHeld(-0.001, -0.005), kHeld(0.001, -0.005)},
                                   kJa,
                                   "弦はリストの 2 点を通る: Rsc V = -0.001 と 0.001 V"}),
    RowName());

}  // namespace
}  // namespace velkid
