// The scan's side of the comparison with the exact model, read from the typed result of START:
// each figure says whether this START computed it, raised its error, only did not find it or
// never reached it; a refusal says which parameter and why.
#include "session/scan_column.h"

#include <gtest/gtest.h>

#include <string>

#include "output/window_texts.h"
#include "session/session.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

constexpr TableLanguage kEn = TableLanguage::English;
constexpr TableLanguage kJa = TableLanguage::Japanese;
// One letter per outcome, so an expected row reads as nine figures side by side. Position follows
// the figure order, where 0 is Voc, 2 is Pmax, 5 is FF, 6 is Eta and 7 is Roc.
constexpr ScanOutcome C = ScanOutcome::kComputed, N = ScanOutcome::kNotFound,
                      E = ScanOutcome::kError, R = ScanOutcome::kNotReached,
                      P = ScanOutcome::kFromEarlier;

// Order is S, Jph, Rs, Rsh, Jo, n, T, the order in which the refusal rows below name them. A list
// with fewer than seven texts would still compile and leave null pointers at its end, so each
// caller gives all seven.
ParameterTexts Texts(std::array<const char*, 7> texts) {
  ParameterTexts out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = texts[i];
  return out;
}
const ParameterTexts kDefaults = Texts({"0.5", "0.01", "10", "50000", "1e-13", "1", "300"});
const ParameterTexts kWafer = Texts({"243", "0.04", "0.005", "50", "1e-13", "1", "300"});

// Drops texts and marks and keeps the nine outcomes, so one comparison covers the whole column and
// a failure prints every figure at once.
std::array<ScanOutcome, 9> Outcomes(const ScanColumn& column) {
  std::array<ScanOutcome, 9> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = column.figures[i].outcome;
  return out;
}

TEST(ScanColumn, DefaultsComputeEveryFigure) {
  Session session;
  const ScanColumn column = ScanColumnOf(session.Start(kDefaults), kEn);
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{C, C, C, C, C, C, C, C, C}));
  EXPECT_FALSE(column.empty);
  EXPECT_EQ(column.summary, "");
  EXPECT_EQ(column.figures[0].text, "0.656");
}

// The 243 cm² wafer divides by zero at FF: Voc and Roc were only not found, Eta never ran.
TEST(ScanColumn, ErrorStandsOnTheFigureThatRaisedIt) {
  // The session must be new. With no earlier Voc to fall back on, FF has zero to divide by; the
  // next test runs the same wafer after the defaults and completes.
  Session session;
  const ScanColumn column = ScanColumnOf(session.Start(kWafer), kEn);
  // Index 5 is the error itself, and Eta at 6 comes after it, so it was not reached. Rsc at 8 is
  // still computed, because its chord is formed during the sweep, before FF.
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{N, C, C, C, C, E, R, N, C}));
  // The error's own message stays Japanese in an English column; the language chooses only the
  // words around it, as the summary shows.
  EXPECT_EQ(column.error, "0 による浮動小数点数除算.");
  EXPECT_EQ(column.summary, "START ended with an error: 0 による浮動小数点数除算. (at FF)");
  EXPECT_EQ(column.figures[0].text, "");
}

// After the defaults the wafer's boxes keep the old Voc and Roc, and FF divides by that Voc.
TEST(ScanColumn, TextsLeftFromAnEarlierStartAreMarked) {
  Session session;
  // Fills every box first, so that the wafer's START has old Voc and Roc texts to leave standing.
  session.Start(kDefaults);
  const ScanColumn column = ScanColumnOf(session.Start(kWafer), kJa);
  // Two different marks meet here. N with fromEarlierStart means that the text itself is old, as
  // for Voc and Roc. P at index 5 means that this START did compute FF, but from an old input,
  // which earlierInputs names.
  EXPECT_EQ(Outcomes(column), (std::array<ScanOutcome, 9>{N, C, C, C, C, P, C, N, C}));
  EXPECT_EQ(column.figures[0].text, "0.656");
  EXPECT_TRUE(column.figures[0].fromEarlierStart);
  EXPECT_EQ(column.figures[7].text, "12.865");
  EXPECT_TRUE(column.figures[7].fromEarlierStart);
  EXPECT_EQ(column.figures[5].earlierInputs, "Voc");
  EXPECT_FALSE(column.figures[1].fromEarlierStart);
  EXPECT_EQ(column.summary, "");  // it completed
}

// Hand-made results: where the error arose decides what the figures without a value were.
struct OutcomeRow {
  // The first two fields after the label are the input, and the last is what the column must make
  // of them. An empty error stands for a START that ran to its end.
  const char* label;
  std::optional<ComputationError> error;
  std::array<bool, 9> computed;
  std::array<ScanOutcome, 9> outcomes;
};
class ScanOutcomes : public testing::TestWithParam<OutcomeRow> {};
// Builds the result by hand instead of running a session, so an error can be put at any site
// without finding parameters that raise it there.
TEST_P(ScanOutcomes, FollowTheErrorsPlace) {
  RunResult run;
  run.parametersRead = true;
  run.error = GetParam().error;
  for (std::size_t i = 0; i < 9; ++i) {
    // Flag and text agree: a computed figure shows "1" and a missing one shows nothing. No text is
    // left from an earlier START, so the outcomes here have to come from the flags and the error's
    // place alone.
    run.figures[i].computed = GetParam().computed[i];
    // A count and a character: the literal draws a false -Wrestrict warning at -O3.
    run.figures[i].text.assign(run.figures[i].computed ? 1 : 0, '1');
  }
  EXPECT_EQ(Outcomes(ScanColumnOf(run, kEn)), GetParam().outcomes);
}
constexpr bool T = true, F = false;
// An error raised while forming one figure, with no voltage. The kind is fixed because these tests
// look only at the place.
ComputationError At(Figure figure) {
  return {FpErrorKind::kZeroDivide, ErrorSite::kFigure, figure, std::nullopt};
}
// A missing figure is N once the sweep has tried every point, and R if the error cut the run short
// before that. So a missing Voc is R for the error at Pmax but N for the one at Eta. The figure at
// fault is E even when its computed flag is set, as in the Pmax row. In the Eta row FF is P
// because it was computed while Voc was not.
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
  // Text, value and computed flag: the box shows mW while the value is in W, so 2.5 goes with
  // 0.0025.
  run.figures[2] = {"2.5", 0.0025, true};
  const ScanColumn column = ScanColumnOf(run, kEn);
  // The error outranks the computed flag for the outcome, but the text was written by this START
  // and so must not be marked as an earlier one.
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
  // The session keeps the defaults' figures through a refusal. Without this START the column would
  // have nothing to empty, and the test could not tell a cleared column from one that never had a
  // text.
  session.Start(kDefaults);
  const ScanColumn column = ScanColumnOf(session.Start(GetParam().texts), GetParam().language);
  EXPECT_TRUE(column.empty);
  EXPECT_EQ(column.summary, GetParam().summary);
}
// Texts that do not read are quoted in the reason; values out of range get the rule they break.
// With both S and Rsh at 0 the reason names Rsh, which is checked before S. In the last row 1e300
// is a finite double and passes both checks, yet the scan cannot work with currents that large, so
// no single parameter is named.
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
  std::string text;
  const char* reason;
};
class QuotedText : public testing::TestWithParam<QuoteRow> {};
// Calls the reason text directly with a made refusal, so the quoting is tested without a START
// having to read the text.
TEST_P(QuotedText, IsBoundedAndWellFormed) {
  const Refusal refusal{RefusalKind::kNotANumber, Parameter::n, GetParam().text};
  EXPECT_EQ(RefusalReasonText(refusal, kEn), GetParam().reason);
}
// The limit is 40 characters: 40 stay whole, while 41 become the first 40 and three dots. The byte
// FF cannot occur in UTF-8 and comes out as U+FFFD, the bytes EF BF BD. The literals are split
// before the 2 because a hex escape takes every hex digit that follows, so \xFF2 would be one
// escape.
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
// The braces hold kind, site, figure and voltage. The site decides which of the last two is used:
// the scan rows need the voltage, the figure rows the figure, and the I0 and Istart rows neither.
// The kind does not show in the place.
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

// CLEAR gives the same empty column as a refusal, so the summary is what tells the two apart.
TEST(ScanColumn, ClearEmptiesTheColumnAndSaysSo) {
  EXPECT_TRUE(ClearedScanColumn(kEn).empty);
  EXPECT_EQ(ClearedScanColumn(kEn).summary, "CLEAR emptied the results.");
  EXPECT_EQ(ClearedScanColumn(kJa).summary, "CLEAR で結果が消去されました。");
}

// The exact chords go through the points this START's chords ran through.
TEST(ScanColumn, ExactChordsThroughThisStartsPoints) {
  Session session;
  const RunResult run = session.Start(kWafer);
  // Taken before the next START on this session, while the fields still hold the wafer.
  const CellParameters cell = ParametersOf(session.Fields());
  const ExactChords chords = ExactChordsOf(run, cell);
  EXPECT_FALSE(chords.Roc);  // the wafer's sweep steps over the Roc window
  ASSERT_TRUE(chords.Rsc);
  // Rsc exists although this START ended with an error at FF, because its chord was already
  // formed. The value lies just under 50 + 0.005 = 50.005, the wafer's Rsh and Rs added; the
  // tolerance leaves room for rounding only.
  EXPECT_NEAR(chords.Rsc->value, 50.0049849134474, 1e-12);
  // A refused START has no points for a chord to go through, so the result is empty even though
  // the cell passed in is the wafer's usable one.
  EXPECT_FALSE(
      ExactChordsOf(session.Start(Texts({"0", "0.01", "10", "50000", "1e-13", "1", "300"})), cell)
          .Rsc);
}

}  // namespace
}  // namespace velkid
