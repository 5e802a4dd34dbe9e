// The comparison of a START with the exact model, built by the session: each figure of the scan
// says whether this START computed it, raised its error, only did not find it or never reached
// it; a refusal says which parameter and why; the exact side holds the figures and chords of
// the parameters START read.
#include "session/exact_comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "output/window_texts.h"
#include "session/session.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

// Runs START on seven parameter texts, or fills a RunResult by hand, and checks what ScanColumnOf
// and ExactComparisonOf make of it. The scan's side needs the run alone, while the exact side also
// takes the session's Fields(), which hold what START read. A Session carries box texts from one
// START to the next, so tests that run two STARTs on one session check what is left over, and the
// others begin with a fresh one. The wording of refusals and error places is also checked
// directly, without a session. Most cases are table rows, named in the test output by their label.
constexpr TableLanguage kEn = TableLanguage::English;
constexpr TableLanguage kJa = TableLanguage::Installed;  // no translator: the Japanese source
// One letter per outcome keeps the nine-figure tables readable. Their order is that of the figures
// array: index 0 is Voc, 1 Isc, 2 Pmax, 5 FF, 6 Eta, 7 Roc and 8 Rsc.
constexpr ScanOutcome C = ScanOutcome::kComputed, N = ScanOutcome::kNotFound,
                      E = ScanOutcome::kError, R = ScanOutcome::kNotReached,
                      P = ScanOutcome::kFromEarlier;

// The texts go in the order S, Jph, Rs, Rsh, Jo, n, T. Give all seven: a shorter list compiles,
// but leaves null pointers at its end, and a string must not be assigned from null.
ParameterTexts Texts(std::array<const char*, 7> texts) {
  ParameterTexts out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = texts[i];
  return out;
}
const ParameterTexts kDefaults = Texts({"0.5", "0.01", "10", "50000", "1e-13", "1", "300"});
const ParameterTexts kWafer = Texts({"243", "0.04", "0.005", "50", "1e-13", "1", "300"});

std::array<ScanOutcome, 9> Outcomes(const ScanColumn& column) {
  std::array<ScanOutcome, 9> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = column.figures[i].outcome;
  return out;
}

TEST(ScanColumn, DefaultsComputeEveryFigure) {
  Session session;
  const ScanColumn column = ScanColumnOf(session.Start(kDefaults));
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{C, C, C, C, C, C, C, C, C}));
  EXPECT_FALSE(column.Empty());
  EXPECT_EQ(ScanSummaryText(column, kEn), "");
  // This is the scan's own figure as shown, not the exact one rounded: the exact Voc of these
  // parameters is 0.65496..., which would give 0.655.
  EXPECT_EQ(column.figures[0].text, "0.656");
}

// The 243 cm² wafer divides by zero at FF: Voc and Roc were only not found, Eta never ran.
TEST(ScanColumn, ErrorStandsOnTheFigureThatRaisedIt) {
  Session session;
  const ScanColumn column = ScanColumnOf(session.Start(kWafer));
  // FF comes after the sweep, so a missing Voc or Roc (indexes 0 and 7) means that the sweep ended
  // without finding it. Eta comes after FF and is therefore not reached.
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{N, C, C, C, C, E, R, N, C}));
  ASSERT_TRUE(column.error);
  EXPECT_EQ(ErrorReportOf(*column.error), "0 による浮動小数点数除算.");
  // The language picks only the sentence around the report. The report itself stays Japanese in
  // both.
  EXPECT_EQ(ScanSummaryText(column, kEn),
            "START ended with an error: 0 による浮動小数点数除算. (at FF)");
  EXPECT_EQ(ScanSummaryText(column, kJa),
            "START はエラーで終了: 0 による浮動小数点数除算. (FF の計算で)");
  // With no earlier START in this session there is no old text to keep, so a figure that was not
  // found has an empty one.
  EXPECT_EQ(column.figures[0].text, "");
}

// After the defaults the wafer's boxes keep the old Voc and Roc, and FF divides by that Voc.
TEST(ScanColumn, TextsLeftFromAnEarlierStartAreMarked) {
  Session session;
  // Run only for what it leaves in the session. Its Voc of 0.656 is what the next START finds.
  session.Start(kDefaults);
  const ScanColumn column = ScanColumnOf(session.Start(kWafer));
  // Two different marks are at work. Voc and Roc stay kNotFound and have fromEarlierStart set,
  // because their texts are old. FF was computed by this START, but from an old Voc, so its
  // outcome is kFromEarlier and earlierInputs names Voc. With FF done, Eta is computed too, unlike
  // in a fresh session.
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{N, C, C, C, C, P, C, N, C}));
  EXPECT_EQ(column.figures[0].text, "0.656");
  EXPECT_TRUE(column.figures[0].fromEarlierStart);
  EXPECT_EQ(column.figures[7].text, "12.865");
  EXPECT_TRUE(column.figures[7].fromEarlierStart);
  EXPECT_EQ(column.figures[5].earlierInputs, std::vector<Figure>{Figure::Voc});
  EXPECT_FALSE(column.figures[1].fromEarlierStart);
  EXPECT_EQ(ScanSummaryText(column, kJa), "");  // it completed
}

// Hand-made results: where the error arose decides what the figures without a value were.
struct OutcomeRow {
  const char* label;
  // Empty when START ran to its end.
  std::optional<ComputationError> error;
  // Whether this START gave the figure a value, by figure index. A figure can be true here and
  // still be the one that raised the error.
  std::array<bool, 9> computed;
  std::array<ScanOutcome, 9> outcomes;
};
class ScanOutcomes : public testing::TestWithParam<OutcomeRow> {};
TEST_P(ScanOutcomes, FollowTheErrorsPlace) {
  // No session is involved, so combinations that are hard to reach with real parameters can be set
  // up directly. A figure that is not computed gets an empty text, which keeps texts from an
  // earlier START out of these rows.
  RunResult run;
  run.parametersRead = true;
  run.error = GetParam().error;
  for (std::size_t i = 0; i < 9; ++i) {
    run.figures[i].computed = GetParam().computed[i];
    // A count and a character: the literal draws a false -Wrestrict warning at -O3.
    run.figures[i].text.assign(run.figures[i].computed ? 1 : 0, '1');
  }
  EXPECT_EQ(Outcomes(ScanColumnOf(run)), GetParam().outcomes);
}
constexpr bool T = true, F = false;
// An error raised while computing one figure. The last member is the voltage, which stays empty
// here; the errors in a scan step are the ones that carry it.
ComputationError At(Figure figure) {
  return {FpErrorKind::kZeroDivide, ErrorSite::kFigure, figure, std::nullopt};
}
// A missing figure is N if the sweep had finished looking for it and R if the error came first. An
// error at the Roc chord stops the sweep, so Rsc is R, whereas an error at Eta comes after the
// sweep, so Voc and Roc are N. The figure that raised the error is E even when it has a value, as
// in the Pmax row. FF computed without this START's Voc is P, as in the Eta row; in the first row
// Voc is there, so FF is C although Pmax is missing.
INSTANTIATE_TEST_SUITE_P(Sites, ScanOutcomes,
                         testing::Values(OutcomeRow{"completed: missing ones were not found",
                                                    std::nullopt,
                                                    {T, T, F, F, F, T, T, F, T},
                                                    {C, C, N, N, N, C, C, N, C}},
                                         OutcomeRow{"in the scan: every missing one unreached",
                                                    ComputationError{FpErrorKind::kOverflow,
                                                                     ErrorSite::kScanStep,
                                                                     std::nullopt, 0.1},
                                                    {T, F, F, F, F, F, F, F, T},
                                                    {C, R, R, R, R, R, R, R, C}},
                                         OutcomeRow{"at I0 before the sweep",
                                                    ComputationError{FpErrorKind::kOverflow,
                                                                     ErrorSite::kSaturationCurrent,
                                                                     std::nullopt, std::nullopt},
                                                    {F, F, F, F, F, F, F, F, F},
                                                    {R, R, R, R, R, R, R, R, R}},
                                         OutcomeRow{"at the Roc chord during the sweep",
                                                    At(Figure::Roc),
                                                    {T, T, T, T, T, F, F, F, F},
                                                    {C, C, C, C, C, R, R, E, R}},
                                         OutcomeRow{"at Pmax after it was shown",
                                                    At(Figure::Pmax),
                                                    {F, T, T, T, T, F, F, F, F},
                                                    {R, C, E, C, C, R, R, R, R}},
                                         OutcomeRow{"at Eta: the sweep had every point",
                                                    At(Figure::Eta),
                                                    {F, T, T, T, T, T, F, F, T},
                                                    {N, C, C, C, C, P, E, N, C}}),
                         RowName());

TEST(ScanColumn, FigureThatRaisedTheErrorAfterShowingKeepsThisStartsText) {
  RunResult run;
  run.parametersRead = true;
  run.error = At(Figure::Pmax);
  // Text, value and the computed flag; the shown text is a thousand times the value. Since
  // computed is true, the text belongs to this START and must not be marked as left over, although
  // the outcome is kError.
  run.figures[2] = {"2.5", 0.0025, true};
  const ScanColumn column = ScanColumnOf(run);
  EXPECT_EQ(column.figures[2].outcome, ScanOutcome::kError);
  EXPECT_FALSE(column.figures[2].fromEarlierStart);
  EXPECT_EQ(column.figures[2].text, "2.5");
}

// A refusal empties the column and says which parameter and why, in both languages.
struct RefusalRow {
  const char* label;
  ParameterTexts texts;
  TableLanguage language;
  const char* summary;
};
class RefusedColumn : public testing::TestWithParam<RefusalRow> {};
TEST_P(RefusedColumn, IsEmptyWithTheRealReason) {
  Session session;
  // Fills the session with figures first. On a fresh session an empty column would not show that a
  // refusal drops the earlier results.
  session.Start(kDefaults);
  const ScanColumn column = ScanColumnOf(session.Start(GetParam().texts));
  EXPECT_TRUE(column.Empty());
  EXPECT_EQ(ScanSummaryText(column, GetParam().language), GetParam().summary);
}
// S, Rsh and T must be above 0, while Rs may be 0. With S and Rsh both 0 the reason names Rsh, so
// the order of the range checks matters to the expected text. 1e400 is refused while being read,
// as a double ends near 1.8e308; 1e300 can be read, and it is the scan that cannot work with it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedColumn,
    testing::Values(
        RefusalRow{"S 0", Texts({"0", "0.01", "10", "50000", "1e-13", "1", "300"}), kEn,
                   "START computed nothing: S <= 0: S must be above 0"},
        RefusalRow{"S 0 ja", Texts({"0", "0.01", "10", "50000", "1e-13", "1", "300"}), kJa,
                   "START は計算しませんでした: S ≦ 0: S は 0 より大きくなければなりません"},
        RefusalRow{"Rs below 0", Texts({"0.5", "0.01", "-1", "50000", "1e-13", "1", "300"}), kEn,
                   "START computed nothing: Rs < 0: Rs must be 0 or above"},
        RefusalRow{"Rsh 0 checked first", Texts({"0", "0.01", "10", "0", "1e-13", "1", "300"}), kEn,
                   "START computed nothing: Rsh <= 0: Rsh must be above 0"},
        RefusalRow{"T 0", Texts({"0.5", "0.01", "10", "50000", "1e-13", "1", "0"}), kEn,
                   "START computed nothing: T <= 0: T must be above 0"},
        RefusalRow{"letter in S", Texts({"x", "0.01", "10", "50000", "1e-13", "1", "300"}), kEn,
                   "START computed nothing: S: 'x' is not a number"},
        RefusalRow{"letter in S ja", Texts({"x", "0.01", "10", "50000", "1e-13", "1", "300"}), kJa,
                   "START は計算しませんでした: S: 'x' は数値ではありません"},
        RefusalRow{"letter in Jo", Texts({"0.5", "0.01", "10", "50000", "1e-1x", "1", "300"}), kEn,
                   "START computed nothing: Jo: '1e-1x' is not a number"},
        RefusalRow{"beyond double", Texts({"0.5", "1e400", "10", "50000", "1e-13", "1", "300"}),
                   kEn, "START computed nothing: Jph: '1e400' is beyond the double range"},
        RefusalRow{"undecidable", Texts({"0.5", "1e300", "10", "50000", "1e-13", "1", "300"}), kEn,
                   "START computed nothing: the scan cannot advance from its first current, or "
                   "the sweep would step beyond its limit"}),
    RowName());

struct QuoteRow {
  const char* label;
  // A std::string, not a literal pointer like the other columns, because some rows build their
  // text at run time, up to a megabyte.
  std::string text;
  const char* reason;
};
class QuotedText : public testing::TestWithParam<QuoteRow> {};
TEST_P(QuotedText, IsBoundedAndWellFormed) {
  // Built by hand, so the text reaches the wording directly, without START reading it first.
  const Refusal refusal{RefusalKind::kNotANumber, Parameter::n, GetParam().text};
  EXPECT_EQ(RefusalReasonText(refusal, kEn), GetParam().reason);
}
// Up to 40 characters are quoted whole; the 41st makes the quote 40 characters plus "...". The
// byte FF never occurs in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD. The literals are
// split before the 2 because a hex escape takes in every hex digit that follows, and "\xFF2" would
// be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedText,
    testing::Values(QuoteRow{"40 characters whole", std::string(40, 'a'),
                             "n: 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' is not a number"},
                    QuoteRow{"41 cut", std::string(41, 'a'),
                             "n: 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' is not a number"},
                    QuoteRow{"a megabyte cut", std::string(1 << 20, 'b'),
                             "n: 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...' is not a number"},
                    QuoteRow{"multibyte characters count once", "ｎ＝１",
                             "n: 'ｎ＝１' is not a number"},
                    QuoteRow{"broken byte replaced",
                             "1\xFF"
                             "2",
                             "n: '1\xEF\xBF\xBD"
                             "2' is not a number"}),
    RowName());

struct PlaceRow {
  const char* label;
  ComputationError error;
  TableLanguage language;
  const char* place;
};
class ErrorPlace : public testing::TestWithParam<PlaceRow> {};
TEST_P(ErrorPlace, NamesTheSite) {
  EXPECT_EQ(ErrorPlaceText(GetParam().error, GetParam().language), GetParam().place);
}
// Only the scan step has a voltage to show, so its rows fill the last member and the others leave
// it empty. Figure names are the same in both languages; only the words around them change.
INSTANTIATE_TEST_SUITE_P(
    Sites, ErrorPlace,
    testing::Values(PlaceRow{"I0",
                             {FpErrorKind::kOverflow, ErrorSite::kSaturationCurrent, {}, {}},
                             kEn,
                             "at I0 = Jo*S"},
                    PlaceRow{"Istart",
                             {FpErrorKind::kOverflow, ErrorSite::kScanStart, {}, {}},
                             kEn,
                             "at the first scan current Istart"},
                    PlaceRow{"scan",
                             {FpErrorKind::kOverflow, ErrorSite::kScanStep, {}, 0.25},
                             kEn,
                             "in the scan at V = 0.25 V"},
                    PlaceRow{"scan ja",
                             {FpErrorKind::kOverflow, ErrorSite::kScanStep, {}, 0.25},
                             kJa,
                             "スキャン V = 0.25 V で"},
                    PlaceRow{"FF", At(Figure::FF), kEn, "at FF"},
                    PlaceRow{"Rsc ja", At(Figure::Rsc), kJa, "Rsc の計算で"}),
    RowName());

// CLEAR empties the scan's side and its chords; the exact figures of the last parameters stay.
TEST(ExactComparison, ClearEmptiesTheScanAndSaysSo) {
  Session session;
  ExactComparison comparison = ExactComparisonOf(session.Start(kDefaults), session.Fields());
  // The chords go with the scan because they are drawn through its points. The cell and the exact
  // figures depend on the parameters alone and survive.
  ClearComparison(comparison);
  EXPECT_TRUE(comparison.scan.Empty());
  EXPECT_EQ(ScanSummaryText(comparison.scan, kEn), "CLEAR emptied the results.");
  EXPECT_EQ(ScanSummaryText(comparison.scan, kJa), "CLEAR で結果が消去されました。");
  EXPECT_FALSE(comparison.chords.Roc);
  EXPECT_FALSE(comparison.chordPoints.RscBefore.held);
  ASSERT_TRUE(comparison.cell);
  EXPECT_TRUE(comparison.exact.values[0].exists());
}

// The value the faces render, for a few cells (expected texts recorded from velkid-cli
// --reference before the comparison moved into the session): the exact figures of the
// parameters START read, the exact chords through its chord points, and the scan's side.
struct ComparisonRowCase {
  const char* label;
  ParameterTexts texts;
  bool cell;        // the parameters were read
  const char* voc;  // the exact Voc, 15 digits; "" where none
  const char* isc;  // mA
  const char* roc;  // the exact Roc chord; "" where the scan drew none
  const char* rsc;  // the exact Rsc chord
  ScanOutcome ff;   // what the scan did at FF
  ExactGap gap;     // of every exact figure, where it has none
};
class ComparisonOfAStart : public testing::TestWithParam<ComparisonRowCase> {};
// Gives "" both for a chord that was never drawn and for a value that has a gap, so the rows need
// only one way to write "none". The figure index selects the unit conversion, for example to mA
// for Isc.
std::string ExactText(std::size_t figure, const std::optional<ExactValue>& value) {
  return value && value->exists() ? ExactNumberText(InWindowUnits(figure, value->value)) : "";
}
TEST_P(ComparisonOfAStart, HoldsTheExactSideOfTheParametersRead) {
  const ComparisonRowCase& row = GetParam();
  Session session;
  // START runs in a statement of its own because Fields() must be read after it: the exact side is
  // computed from the values this START stored.
  const RunResult run = session.Start(row.texts);
  const ExactComparison comparison = ExactComparisonOf(run, session.Fields());
  EXPECT_EQ(comparison.cell.has_value(), row.cell);
  EXPECT_EQ(ExactText(0, comparison.exact.values[0]), row.voc);
  EXPECT_EQ(ExactText(1, comparison.exact.values[1]), row.isc);
  EXPECT_EQ(ExactText(7, comparison.chords.Roc), row.roc);
  EXPECT_EQ(ExactText(8, comparison.chords.Rsc), row.rsc);
  EXPECT_EQ(comparison.scan.figures[FigureIndex(Figure::FF)].outcome, row.ff);
  // The gap is checked only where a value is missing, so a row's gap says nothing about the
  // figures that exist.
  for (const ExactValue& value : comparison.exact.values)
    if (!value.exists()) {
      EXPECT_EQ(value.gap, row.gap);
    }
  // A first character of '\0' means an empty expected text: the chord point must be held exactly
  // when the row expects an exact Rsc chord.
  EXPECT_EQ(comparison.chordPoints.RscBefore.held, row.rsc[0] != '\0');
}
// Rough checks for the numbers: Isc is near -Jph*S, so 0.01*0.5 gives about -5 mA and 0.04*243
// about -9720 mA; Rsc is near Rsh + Rs, 50010 and 50.005. The wafer has an exact Voc although its
// scan finds none. A letter in S leaves no cell at all, while S = 0 is read and gives a cell, but
// its exact figures are refused. In both refusals FF is N, not R, since no error was raised.
INSTANTIATE_TEST_SUITE_P(
    Cells, ComparisonOfAStart,
    testing::Values(
        ComparisonRowCase{"defaults", kDefaults, true, "0.654961561655695", "-4.99900019966456",
                          "12.8645146126358", "50009.9672373874", C, ExactGap::None},
        ComparisonRowCase{"wafer", kWafer, true, "0.69084416078768", "-9719.02809705549", "",
                          "50.0049849134474", E, ExactGap::None},
        ComparisonRowCase{"letter in S", Texts({"x", "0.01", "10", "50000", "1e-13", "1", "300"}),
                          false, "", "", "", "", N, ExactGap::Refused},
        ComparisonRowCase{"S 0", Texts({"0", "0.01", "10", "50000", "1e-13", "1", "300"}), true, "",
                          "", "", "", N, ExactGap::Refused}),
    RowName());

// The exact chords go through the points this START's chords ran through.
TEST(ScanColumn, ExactChordsThroughThisStartsPoints) {
  Session session;
  const RunResult run = session.Start(kWafer);
  // Taken after START, so it holds the wafer's values, and kept for the refused run at the end.
  const CellParameters cell = ParametersOf(session.Fields());
  const ExactChords chords = ExactChordsOf(run, cell);
  EXPECT_FALSE(chords.Roc);  // the wafer's sweep steps over the Roc window
  ASSERT_TRUE(chords.Rsc);
  // The reference has 13 decimals, so its rounding alone can be off by 5e-14; 1e-12 leaves room
  // for that and for the last bits of the arithmetic.
  EXPECT_NEAR(chords.Rsc->value, 50.0049849134474, 1e-12);
  // The cell is still the valid wafer, and only the run is a refused one. The missing Rsc chord
  // therefore comes from a START that drew no chords, not from bad parameters.
  EXPECT_FALSE(
      ExactChordsOf(session.Start(Texts({"0", "0.01", "10", "50000", "1e-13", "1", "300"})), cell)
          .Rsc);
}

}  // namespace
}  // namespace velkid
