// The exact solver against an independent 200-bit evaluation of the same equation: every figure
// and a handful of curve points, on realistic and extreme cells, and the defined answers at the
// edges of the model.
#include "model/exact/exact_solution.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/exact/exact_double_double.h"
#include "model/exact/exact_precise.h"
#include "model/exact/lambert_w.h"
#include "model/scan/run.h"
#include "model/scan/sweep.h"
#include "tests/support/big_float.h"
#include "tests/support/random_cells.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

// ---- The 200-bit reference: the equation at 200 bits, roots by plain bisection. ------------

// The root of an increasing sign function, by bisection: the bracket [-1, 1] is widened by
// doubling until it holds a sign change, then halved until it is 2^-(bits - 10) of the root wide.
Big Bisect(const std::function<int(const Big&)>& sign, Big lo, Big hi) {
  for (int i = 0; i < 3000 && sign(lo) > 0; ++i) lo = lo * Big(2.0);
  for (int i = 0; i < 3000 && sign(hi) < 0; ++i) hi = hi * Big(2.0);
  for (int i = 0; i < 4000 + 2 * static_cast<int>(kBigBits); ++i) {
    Big mid = Half(lo + hi);
    Big width = hi - lo;
    Big scale;
    mpfr_set_si_2exp(scale.get(), 1, -static_cast<long>(kBigBits) + 10, MPFR_RNDN);
    Big magnitude;
    mpfr_abs(magnitude.get(), mid.get(), MPFR_RNDN);
    if (mpfr_cmp(width.get(), (magnitude * scale).get()) <= 0 &&
        mpfr_cmp_d(width.get(), 1e-300) <= 0)
      break;
    if (mpfr_cmp(width.get(), (magnitude * scale).get()) <= 0 && magnitude.Sign() != 0) break;
    const int s = sign(mid);
    if (s == 0) return mid;
    (s < 0 ? lo : hi) = mid;
  }
  return Half(lo + hi);
}

struct ReferenceFigures {
  double values[kExactFigureCount];
};

// The model with the double inputs taken exactly: I0 = Jo·S, IL = Jph·S, Vt = n·k·T/q.
class Reference {
 public:
  explicit Reference(const CellParameters& c)
      : IL_(Big(c.Jph) * Big(c.S)),
        I0_(Big(c.Jo) * Big(c.S)),
        Rs_(c.Rs),
        G_(Big(1.0) / Big(c.Rsh)),
        Vt_(c.Vt > 0.0 ? Big(c.Vt)
                       : Big(c.n) * Big(kBoltzmann) * Big(c.T) / Big(kElementaryCharge)),
        S_(c.S) {}

  Big Current(const Big& x) const {
    Big diode = I0_.Sign() == 0 ? Big(0.0) : I0_ * Expm1(x);
    return diode - IL_ + G_ * Vt_ * x;
  }
  Big Slope(const Big& x) const {  // dI/dx
    Big diode = I0_.Sign() == 0 ? Big(0.0) : I0_ * Exp(x);
    return diode + G_ * Vt_;
  }
  Big Voltage(const Big& x) const { return Vt_ * x + Rs_ * Current(x); }

  Big RootOfCurrent(const Big& I) const {
    return Bisect([&](const Big& x) { return (Current(x) - I).Sign(); }, Big(-1.0), Big(1.0));
  }
  Big RootOfVoltage(const Big& V) const {
    return Bisect([&](const Big& x) { return (Voltage(x) - V).Sign(); }, Big(-1.0), Big(1.0));
  }

  double CurrentAt(double V) const { return Current(RootOfVoltage(Big(V))).ToDouble(); }
  double VoltageAt(double I) const { return Voltage(RootOfCurrent(Big(I))).ToDouble(); }

  ReferenceFigures Figures() const {
    const Big xoc = RootOfCurrent(Big(0.0));
    const Big xsc = RootOfVoltage(Big(0.0));
    const Big Voc = Vt_ * xoc;
    const Big Isc = Current(xsc);
    // dP/dx = V'·I + V·I' changes sign once between the short and the open circuit.
    auto dP = [&](const Big& x) {
      const Big I = Current(x), dI = Slope(x);
      return ((Vt_ + Rs_ * dI) * I + Voltage(x) * dI).Sign();
    };
    const Big xmp = Bisect(dP, xsc, xoc);
    const Big Imax = Current(xmp), Vmax = Voltage(xmp);
    const Big Pmax = Big(0.0) - Vmax * Imax;
    const Big FF = Pmax / ((Big(0.0) - Isc) * Voc);
    const Big Eta = Pmax / (Big(0.1) * S_);
    const Big Roc = Rs_ + Vt_ / Slope(xoc);
    const Big Rsc = Rs_ + Vt_ / Slope(xsc);
    return {{Voc.ToDouble(), Isc.ToDouble(), Pmax.ToDouble(), Vmax.ToDouble(), Imax.ToDouble(),
             FF.ToDouble(), Eta.ToDouble(), Roc.ToDouble(), Rsc.ToDouble()}};
  }

 private:
  Big IL_, I0_, Rs_, G_, Vt_, S_;
};

// ---- The table. ----------------------------------------------------------------------------

constexpr double kRelative = 1e-12;
constexpr double kAbsolute = 1e-15;  // V, A, W, Ω near zero
constexpr double kFewUlps = 8;
// A curve point, from any tier, lies within 4 units in the last place of the exact answer for
// its double input.
constexpr double kPointUlps = 4;

::testing::AssertionResult Near(const char* what, double got, double want) {
  const double error = std::fabs(got - want);
  if (std::isfinite(got) && (error <= kRelative * std::fabs(want) || error <= kAbsolute))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": got " << got << ", reference " << want
                                       << ", relative error " << error / std::fabs(want);
}

// The distance of got from want in units of want's last place.
double Ulps(double got, double want) {
  if (got == want) return 0.0;
  const double a = std::fabs(want);
  const double ulp = std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
  return std::fabs(got - want) / ulp;
}

constexpr const char* kNames[] = {"Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "Eta", "Roc", "Rsc"};

struct CellRow {
  std::string label;
  CellParameters cell;
};

const CellParameters kDefaults{0.5, 0.01, 10, 50000, 1e-13, 1, 300};
const CellParameters kWafer{243, 0.04, 0.005, 50, 1e-13, 1, 300};

std::vector<CellRow> Cells() {
  std::vector<CellRow> rows = {
      {"defaults", kDefaults},
      {"wafer 243 cm2", kWafer},
      {"cell 100 cm2", {100, 0.035, 0.01, 100, 1e-12, 1, 300}},
      {"thin film n 2", {1, 0.02, 5, 1000, 1e-9, 2, 300}},
      {"high Rs 100", {0.5, 0.01, 100, 50000, 1e-13, 1, 300}},
      {"high Rs 1000", {1, 0.03, 1000, 1e5, 1e-12, 1.3, 300}},
      {"dim light", {0.5, 1e-6, 10, 50000, 1e-13, 1, 300}},
      {"low shunt 1 Ohm", {1, 0.03, 0.1, 1, 1e-12, 1, 300}},
      {"leaky diode Jo 1e-6", {1, 0.03, 1, 1000, 1e-6, 1.5, 300}},
      {"Jph 0.005 Rsh 100", {0.5, 0.005, 10, 100, 1e-13, 1, 300}},
      {"Jph 0.022 Rs 0", {0.5, 0.022, 0, 50000, 1e-13, 1, 300}},
      {"Rs 0 defaults", {0.5, 0.01, 0, 50000, 1e-13, 1, 300}},
      {"Rs 0 wafer", {243, 0.04, 0, 50, 1e-13, 1, 300}},
      {"Rsh 1e30 defaults", {0.5, 0.01, 10, 1e30, 1e-13, 1, 300}},
      {"Rsh 1e30 Jo 1e-20", {0.5, 0.01, 10, 1e30, 1e-20, 1, 300}},
      {"Rsh 1e30 Rs 0", {0.5, 0.01, 0, 1e30, 1e-13, 1, 300}},
      {"Rsh 1e30 wafer", {243, 0.04, 0.005, 1e30, 1e-13, 1, 300}},
      {"Jo 0 linear", {0.5, 0.01, 10, 50000, 0, 1, 300}},
      {"Jo 0 Rsh 1e30", {0.5, 0.01, 10, 1e30, 0, 1, 300}},
      {"small n 0.05", {0.5, 0.01, 10, 50000, 1e-13, 0.05, 300}},
      {"hot 1000 K", {0.5, 0.01, 10, 50000, 1e-13, 1, 1000}},
      {"denormal Jo", {0.5, 0.01, 10, 50000, 1e-320, 1, 300}},
      // n T is 300 as in the defaults, but n k alone is a denormal (7% off): k / q comes first.
      {"n 1e-300 T 3e302", {0.5, 0.01, 10, 50000, 1e-13, 1e-300, 3e302}},
      // Low shunt, tiny Jo, n 2.9: the first Newton steps toward the maximum power grow before
      // they shrink, so an early stop on a step no smaller than the one before is wrong here.
      {"low shunt n 2.9", {54, 0.0015, 0.0025, 15.5, 2.7e-18, 2.9, 145}},
      // Rs·Jph·S far above the junction's few thermal voltages: the short-circuit and maximum
      // power currents are tiny differences of the light and diode currents, below the
      // resolution of double arithmetic (Isc = -65 nA against Jph·S = 5 mA for n 1e-6).
      {"tiny n 1e-6", {0.5, 0.01, 10, 50000, 1e-13, 1e-6, 300}},
      {"tiny n wafer", {243, 0.04, 10, 50, 1e-13, 1e-6, 300}},
      {"tiny n T", {0.5, 0.01, 10, 50000, 1e-13, 1e-9, 1e-3}},
      // Isc is 1e-24 of Jph·S: the precise path needs 80 bits beyond the double's for it.
      {"tiny n 1e-25", {0.5, 0.01, 10, 50000, 1e-13, 1e-25, 300}},
      {"Rs 1000 Jph S 5 A", {100, 0.05, 1000, 1e5, 1e-13, 1, 300}},
      // The same kind among cells drawn at random (RandomCellDraw, numbers 15, 39, 41,
      // 128, 181, 291): Rs·Jph·S from 2.6e3 to 9.8e4 thermal voltages.
      {"series limited 1.5e4 Vt",
       {452.46440787522943, 0.020926000707863594, 117.65217526483225, 5410.6050685001283,
        4.5682836068412619e-18, 2.2083003092818743, 380.43503863899082}},
      {"series limited 8.9e3 Vt",
       {27.787163395579483, 0.007605295559312681, 974.43615051359018, 159150.39655465423,
        2.1016817825524246e-07, 0.96020629604550267, 281.17828679760652}},
      {"series limited 4.3e3 Vt low shunt",
       {690.08286993442368, 0.0014348838007573878, 245.84355542391617, 2.69279280873375,
        7.0239339508803268e-07, 2.343088865498498, 280.69655233711842}},
      {"series limited 4.3e4 Vt",
       {127.10152617292357, 0.0079882856641023871, 667.86334414962755, 2.9648194586162053,
        2.8308551304761356e-11, 0.52377722049863373, 349.82782053244875}},
      {"series limited 2.6e3 Vt",
       {194.35019209561918, 0.04027642388483902, 27.508204189594597, 10.489449746806537,
        3.2544917534071478e-13, 2.9516716288806748, 322.14644342537173}},
      {"series limited 9.8e4 Vt",
       {329.73320995572288, 0.0057526668033657247, 825.34673152247683, 955935.00329108653,
        1.9247574953086247e-16, 0.80092700991355481, 232.53335231161671}},
      // Jo·S below the smallest double: 0 in double, yet the diode of the exact model opens at
      // x ~ 760 thermal voltages, well below the shunt's open circuit.
      {"Jo S underflows", {1e-3, 0.01, 10, 50000, 4.9406564584124654e-324, 1, 300}},
      {"Jph S denormal", {1e-3, 1e-310, 10, 50000, 1e-13, 1, 300}},
      // A denormal thermal voltage (8.6e-316 V) and Rs·Jph·S 1e30 of it: the double bounds mean
      // nothing, and Isc is a cancellation of about 100 bits.
      {"Vt denormal series limited", {0.5, 0.01, 1.7e-283, 50000, 1e-13, 1e-300, 1e-11}},
  };
  const double ns[] = {0.5, 1, 2, 3};
  const double Ts[] = {200, 300, 400};
  for (double n : ns)
    for (double T : Ts) {
      if (n == 1 && T == 300) continue;  // the two base cells themselves
      CellParameters d = kDefaults, w = kWafer;
      d.n = w.n = n;
      d.T = w.T = T;
      const std::string suffix =
          " n " + std::to_string(n).substr(0, 3) + " T " + std::to_string(static_cast<int>(T));
      rows.push_back({"defaults" + suffix, d});
      rows.push_back({"wafer" + suffix, w});
    }
  return rows;
}

class ExactAgainstReference : public testing::TestWithParam<CellRow> {};

TEST_P(ExactAgainstReference, EveryFigureWithinTheLastDigits) {
  const CellParameters& cell = GetParam().cell;
  const ExactFigures got = ExactModel(cell).Figures();
  const ReferenceFigures want = Reference(cell).Figures();
  double worst = 0.0, worstUlps = 0.0;
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    ASSERT_TRUE(got.values[i].exists()) << kNames[i] << " gap " << int(got.values[i].gap);
    EXPECT_TRUE(Near(kNames[i], got.values[i].value, want.values[i]));
    const double ulps = Ulps(got.values[i].value, want.values[i]);
    EXPECT_LE(ulps, kFewUlps) << kNames[i];
    worstUlps = std::max(worstUlps, ulps);
    if (want.values[i] != 0.0)
      worst = std::max(worst,
                       std::fabs(got.values[i].value - want.values[i]) / std::fabs(want.values[i]));
  }
  RecordProperty("worst_relative_error", std::to_string(worst));
  if (std::getenv("VELKID_SHOW_ERRORS"))
    std::printf("%-34s worst relative error %.3g, %g ulps\n", GetParam().label.c_str(), worst,
                worstUlps);
}

TEST_P(ExactAgainstReference, CurvePointsBothWays) {
  const CellParameters& cell = GetParam().cell;
  const ExactModel model(cell);
  const Reference reference(cell);
  for (double V : {-0.2, 0.0, 0.3, 0.6, 1.0, 1.6}) {
    const ExactValue I = model.CurrentAt(V);
    if (!I.exists()) {  // only a current beyond the double range may be missing
      EXPECT_EQ(I.gap, ExactGap::OutOfRange) << "V " << V;
      EXPECT_FALSE(std::isfinite(reference.CurrentAt(V))) << "V " << V;
      continue;
    }
    EXPECT_LE(Ulps(I.value, reference.CurrentAt(V)), kPointUlps)
        << "I at V " << V << ": got " << I.value << ", reference " << reference.CurrentAt(V);
    // The batch's roots, taken where Newton stalls, hold the same bound.
    const ExactValue quick = model.QuickCurrentAt(V);
    ASSERT_TRUE(quick.exists()) << "V " << V;
    EXPECT_LE(Ulps(quick.value, reference.CurrentAt(V)), kPointUlps) << "quick I at V " << V;
  }
  const double IL = cell.Jph * cell.S;
  for (double I : {-0.5 * IL, 0.0, 0.005}) {
    const ExactValue V = model.VoltageAt(I);
    ASSERT_TRUE(V.exists()) << "I " << I;
    EXPECT_LE(Ulps(V.value, reference.VoltageAt(I)), kPointUlps)
        << "V at I " << I << ": got " << V.value << ", reference " << reference.VoltageAt(I);
    const ExactValue quick = model.QuickVoltageAt(I);
    ASSERT_TRUE(quick.exists()) << "I " << I;
    EXPECT_LE(Ulps(quick.value, reference.VoltageAt(I)), kPointUlps) << "quick V at I " << I;
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, ExactAgainstReference, testing::ValuesIn(Cells()), RowName());

TEST(ExactTable, HoldsAtLeastFortyCells) { EXPECT_GE(Cells().size(), 40u); }

// ---- Random cells. ----------------------------------------------------------------------------

std::vector<CellRow> RandomCells(int count) {
  std::vector<CellRow> rows;
  for (const CellParameters& c : RandomCellDraw(count))
    rows.push_back({"random " + std::to_string(rows.size()), c});
  return rows;
}

TEST(ExactRandomCells, EveryFigureWithinAFewUlps) {
  const std::vector<CellRow> rows = RandomCells(300);
  double worstUlps[kExactFigureCount] = {}, worstRelative[kExactFigureCount] = {};
  int gaps = 0;
  for (const CellRow& row : rows) {
    const ExactFigures got = ExactModel(row.cell).Figures();
    const ReferenceFigures want = Reference(row.cell).Figures();
    for (std::size_t i = 0; i < kExactFigureCount; ++i) {
      if (!got.values[i].exists()) {
        ++gaps;
        ADD_FAILURE() << row.label << " " << kNames[i] << " gap " << int(got.values[i].gap);
        continue;
      }
      const double ulps = Ulps(got.values[i].value, want.values[i]);
      worstUlps[i] = std::max(worstUlps[i], ulps);
      worstRelative[i] =
          std::max(worstRelative[i],
                   std::fabs(got.values[i].value - want.values[i]) / std::fabs(want.values[i]));
      EXPECT_LE(ulps, kFewUlps) << row.label << " " << kNames[i] << ": got " << got.values[i].value
                                << ", reference " << want.values[i];
    }
  }
  if (std::getenv("VELKID_SHOW_ERRORS")) {
    std::printf("gaps %d\n", gaps);
    for (std::size_t i = 0; i < kExactFigureCount; ++i)
      std::printf("%-5s worst %6.2f ulps  %.3g relative\n", kNames[i], worstUlps[i],
                  worstRelative[i]);
  }
}

// ---- The tiers: double-double where its digits cover the bound, MPFR beyond. ----------------

struct TierRow {
  std::string label;
  CellParameters cell;
  ExactTier tier;  // the arithmetic that must give the figures
};

std::vector<TierRow> TierRows() {
  using T = ExactTier;
  return {
      // Cells of the random draw that double arithmetic cannot resolve (bounds up to 2^26 eps).
      {"random Rs 2.7 n 2.9",
       {1.361057740469644, 0.033001414294604722, 2.7075555072694693, 57.379525913438393,
        3.7512738194333526e-17, 2.9465644287083559, 325.02392551240916},
       T::DoubleDouble},
      {"random Rs 141 Jo 4e-20",
       {24.222407216894364, 0.013347469443649453, 140.61321382269603, 438.91020318838196,
        3.9234584647473652e-20, 2.3191091460978148, 217.21229730185937},
       T::DoubleDouble},
      {"random n 0.52",
       {5.3163286780766423, 0.0082052537082526397, 43.558379078717891, 10468.443289975128,
        3.5117969964914791e-20, 0.52041904071122858, 213.81455835683968},
       T::DoubleDouble},
      {"random Jo 5e-8",
       {532.34513138933721, 0.00011375829415209764, 42.447197300586417, 303669.07575121388,
        4.585266176151408e-08, 1.7712054962706862, 248.53613707530718},
       T::DoubleDouble},
      {"random Rsh 2.5",
       {25.637252020954975, 0.00044477394565253374, 390.82315781355283, 2.5163245341499079,
        3.6678263351477962e-18, 0.6774412143554156, 289.05059302922058},
       T::DoubleDouble},
      {"random Rs 0.0035",
       {8.5006642325703314, 0.00030599843748927184, 0.0034563040773309432, 635.17539284846418,
        3.2094238598855746e-15, 1.8412656749343874, 374.97435883836829},
       T::DoubleDouble},
      // A diode current 10^4 times the light current: the open circuit at x = 1e-4.
      {"leaky diode series limited", {1, 1e-8, 1e4, 1e14, 1e-4, 1, 300}, T::DoubleDouble},
      // Rs·Jph·S 4e19 thermal voltages: more digits cancel than double-double holds.
      {"series limited 4e19 Vt", {1, 1, 1e18, 1e25, 1e-12, 1, 300}, T::Precise},
      // Constants near the denormals, where products of two of them underflow in double.
      {"constants near the denormals",
       {0.7, 1.3e-303, 1e5, 1e5, 1.7e-306, 1e-300, 300},
       T::Precise},
      // Constants just above 2^-511, where double arithmetic keeps its bounds but double-double's
      // low halves of their products fall into the denormals.
      {"constants above 2^-511", {1, 1e-152, 1e4, 50, 2e-154, 3.9e-151, 300}, T::Precise},
      // A module without a shunt, and with one of 1e200 Ω (G·Vt far below 2^-500, yet the
      // diode's slope 2^120 above it): Rsc, Rs + Vt/(Jo·S·e^x), moves with x's last digits.
      {"module no shunt",
       {1, 10.86935181066533, 0.7629625738538367, std::numeric_limits<double>::infinity(),
        1.5905610715904644e-10, 1.6165659890104336, 1.0 / (kBoltzmann / kElementaryCharge)},
       T::DoubleDouble},
      {"module shunt 1e200",
       {1, 10.86935181066533, 0.7629625738538367, 1e200, 1.5905610715904644e-10, 1.6165659890104336,
        1.0 / (kBoltzmann / kElementaryCharge)},
       T::DoubleDouble},
      // The same shunt where the diode's slope does not exceed it by 2^120: MPFR.
      {"module shunt 1e200 Jo 1e-300",
       {1, 10.86935181066533, 0.7629625738538367, 1e200, 1e-300, 1.6165659890104336,
        1.0 / (kBoltzmann / kElementaryCharge)},
       T::Precise},
  };
}

class ExactTiers : public testing::TestWithParam<TierRow> {};

// Double-double keeps more than 20 bits beyond a double's last digit on these cells: each
// figure is the reference's double, or its neighbour where the reference lies at a midpoint.
TEST_P(ExactTiers, TakeTheirTierAndGiveTheReferenceFigures) {
  const CellParameters& cell = GetParam().cell;
  const ExactFigures got = ExactModel(cell).Figures();
  EXPECT_EQ(got.tier, GetParam().tier);
  const ReferenceFigures want = Reference(cell).Figures();
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    ASSERT_TRUE(got.values[i].exists()) << kNames[i] << " gap " << int(got.values[i].gap);
    EXPECT_LE(Ulps(got.values[i].value, want.values[i]), 1.0)
        << kNames[i] << ": got " << got.values[i].value << ", reference " << want.values[i];
  }
  // The tier only chooses the arithmetic: the public result is the same figures.
  const ExactFigures plain = ExactModel(cell).Figures();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    EXPECT_EQ(plain.values[i].value, got.values[i].value) << kNames[i];
}

// The five figures alone (Python's singlediode): the reference's to the last digits, from the
// tier the five need; the slopes, which they leave unbounded, never call for the next one.
TEST_P(ExactTiers, PowerFiguresGiveTheReferenceFromTheirOwnTier) {
  const CellParameters& cell = GetParam().cell;
  const ExactPowerFigures got = ExactModel(cell).PowerFigures();
  const ReferenceFigures want = Reference(cell).Figures();
  using F = ExactFigure;
  const std::pair<F, const ExactValue*> five[] = {{F::Voc, &got.Voc},
                                                  {F::Isc, &got.Isc},
                                                  {F::Pmax, &got.Pmax},
                                                  {F::Vmax, &got.Vmax},
                                                  {F::Imax, &got.Imax}};
  for (const auto& [figure, value] : five) {
    const std::size_t i = static_cast<std::size_t>(figure);
    ASSERT_TRUE(value->exists()) << kNames[i];
    EXPECT_LE(Ulps(value->value, want.values[i]), kFewUlps)
        << kNames[i] << ": got " << value->value << ", reference " << want.values[i];
  }
  // Never a tier above the nine figures'; without a shunt, or with one of 1e200 Ω, only Rsc
  // asks for double-double.
  EXPECT_LE(static_cast<int>(got.tier), static_cast<int>(GetParam().tier));
  if (GetParam().label == "module no shunt" || GetParam().label == "module shunt 1e200") {
    EXPECT_EQ(got.tier, ExactTier::Double);
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, ExactTiers, testing::ValuesIn(TierRows()), RowName());

// The tier's Newton iteration from starts 1e-7 of themselves off the roots (far worse than a
// double root) still settles on the reference figures, and from starts 10% off it gives way.
TEST(ExactTiers, NewtonSettlesOnlyWhenTheLastDigitsAreReached) {
  const CellParameters cell = TierRows().front().cell;
  const ExactFigures figures = ExactModel(cell).Figures();
  const double Vt = cell.n * ((kBoltzmann / kElementaryCharge) * cell.T);
  const double xoc = figures[ExactFigure::Voc].value / Vt;
  // V = Vt·x + Rs·I at each root.
  const double xsc = -cell.Rs * figures[ExactFigure::Isc].value / Vt;
  const double xmp =
      (figures[ExactFigure::Vmax].value - cell.Rs * figures[ExactFigure::Imax].value) / Vt;
  const ReferenceFigures want = Reference(cell).Figures();
  const std::optional<ExactFigures> near =
      DoubleDoubleFigures(cell, {xoc * (1 + 1e-7), xsc * (1 - 1e-7), xmp * (1 + 1e-7)});
  ASSERT_TRUE(near.has_value());
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    EXPECT_LE(Ulps(near->values[i].value, want.values[i]), 1.0) << kNames[i];
  EXPECT_FALSE(DoubleDoubleFigures(cell, {xoc * 1.1, xsc * 0.9, xmp * 1.1}).has_value());
}

// ---- Defined answers at the edges. ----------------------------------------------------------

struct GapRow {
  const char* label;
  CellParameters cell;
  ExactGap voc, isc, power, roc, rsc;
};

class ExactGaps : public testing::TestWithParam<GapRow> {};

TEST_P(ExactGaps, MissingFiguresSayWhy) {
  const GapRow& row = GetParam();
  const ExactFigures f = ExactModel(row.cell).Figures();
  using F = ExactFigure;
  EXPECT_EQ(f[F::Voc].gap, row.voc);
  EXPECT_EQ(f[F::Isc].gap, row.isc);
  for (F p : {F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}) EXPECT_EQ(f[p].gap, row.power);
  EXPECT_EQ(f[F::Roc].gap, row.roc);
  EXPECT_EQ(f[F::Rsc].gap, row.rsc);
  for (const ExactValue& v : f.values) EXPECT_TRUE(!v.exists() || std::isfinite(v.value));
}

constexpr ExactGap kNone = ExactGap::None;
INSTANTIATE_TEST_SUITE_P(Edges, ExactGaps,
                         testing::Values(GapRow{"no light",
                                                {0.5, 0, 10, 50000, 1e-13, 1, 300},
                                                kNone,
                                                kNone,
                                                ExactGap::NoPower,
                                                kNone,
                                                kNone},
                                         GapRow{"negative light",
                                                {0.5, -0.01, 10, 50000, 1e-13, 1, 300},
                                                kNone,
                                                kNone,
                                                ExactGap::NoPower,
                                                kNone,
                                                kNone},
                                         GapRow{"n zero",
                                                {0.5, 0.01, 10, 50000, 1e-13, 0, 300},
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode},
                                         GapRow{"n negative",
                                                {0.5, 0.01, 10, 50000, 1e-13, -1, 300},
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode},
                                         GapRow{"Jo negative",
                                                {0.5, 0.01, 10, 50000, -1e-13, 1, 300},
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode,
                                                ExactGap::NoForwardDiode},
                                         GapRow{"Rsh zero refused",
                                                {0.5, 0.01, 10, 0, 1e-13, 1, 300},
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused},
                                         GapRow{"Rs negative refused",
                                                {0.5, 0.01, -1, 50000, 1e-13, 1, 300},
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused,
                                                ExactGap::Refused},
                                         // Rs·Jph·S a thousand thermal voltages and Jo·S below
                                         // the doubles: the precise path, NoPower all the same.
                                         // Jo·S = 1e310 A, beyond the doubles, and no light:
                                         // the precise path, whose Roc = Rsc = 2.6e-312 Ω.
                                         GapRow{"no light Jo S beyond the doubles",
                                                {1e10, 0, 0, 50000, 1e300, 1, 300},
                                                kNone,
                                                kNone,
                                                ExactGap::NoPower,
                                                kNone,
                                                kNone},
                                         GapRow{"no light Jo S below the doubles",
                                                {1e-3, 0, 10, 50000, 4.9406564584124654e-324, 1e-3,
                                                 300},
                                                kNone,
                                                kNone,
                                                ExactGap::NoPower,
                                                kNone,
                                                kNone},
                                         GapRow{"n not a number",
                                                {0.5, 0.01, 10, 50000, 1e-13, std::nan(""), 300},
                                                ExactGap::OutOfRange,
                                                ExactGap::OutOfRange,
                                                ExactGap::OutOfRange,
                                                ExactGap::OutOfRange,
                                                ExactGap::OutOfRange}),
                         RowName());

TEST(ExactEdges, NoLightGivesZeroOpenCircuitAndShortCircuit) {
  const CellParameters dark{0.5, 0, 10, 50000, 1e-13, 1, 300};
  const ExactFigures f = ExactModel(dark).Figures();
  EXPECT_EQ(f[ExactFigure::Voc].value, 0.0);
  EXPECT_EQ(f[ExactFigure::Isc].value, 0.0);
  // Both slopes are taken at the origin, where the curve passes in the dark.
  const ReferenceFigures want = Reference(dark).Figures();
  EXPECT_TRUE(Near("Roc", f[ExactFigure::Roc].value, want.values[7]));
  EXPECT_TRUE(Near("Rsc", f[ExactFigure::Rsc].value, want.values[8]));
  EXPECT_EQ(f[ExactFigure::Roc].value, f[ExactFigure::Rsc].value);
}

TEST(ExactEdges, DarkDiodeNearTheOriginKeepsItsRelativeDigits) {
  // No light, no shunt to speak of: the current at a microvolt is the diode's I0·(e^x − 1) alone,
  // with x ~ 4e-8, where e^x − 1 formed by subtraction would keep only 8 digits.
  const CellParameters dark{1, 0, 0, 1e30, 1e-3, 1, 300};
  for (double V : {1e-9, -1e-9, 1e-6}) {
    const double want = Reference(dark).CurrentAt(V);
    const ExactValue got = ExactModel(dark).CurrentAt(V);
    ASSERT_TRUE(got.exists());
    EXPECT_LE(std::fabs(got.value - want), kRelative * std::fabs(want)) << "V " << V;
  }
}

TEST(ExactEdges, LinearCellWithoutDiodeHasClosedForm) {
  const ExactFigures f = ExactModel({0.5, 0.01, 10, 50000, 0, 1, 300}).Figures();
  const double Voc = 0.005 * 50000, Isc = -0.005 * 50000 / 50010.0;
  EXPECT_TRUE(Near("Voc", f[ExactFigure::Voc].value, Voc));
  EXPECT_TRUE(Near("Isc", f[ExactFigure::Isc].value, Isc));
  EXPECT_TRUE(Near("FF", f[ExactFigure::FF].value, 0.25));
  EXPECT_TRUE(Near("Vmax", f[ExactFigure::Vmax].value, Voc / 2));
  EXPECT_TRUE(Near("Roc", f[ExactFigure::Roc].value, 50010.0));
  EXPECT_TRUE(Near("Rsc", f[ExactFigure::Rsc].value, 50010.0));
}

// A linear cell (Jo = 0) with Voc = Jph·S·Rsh = 1e600 V: Voc, Pmax, Vmax and η lie beyond the
// doubles, while FF = 1/4, Imax = Isc/2 and Roc = Rs + Rsh are doubles and are given.
TEST(ExactEdges, OpenCircuitBeyondDoublesKeepsTheFiguresThatAreDoubles) {
  const CellParameters cell{1e300, 1, 10, 1e300, 0, 1, 300};
  const ExactFigures f = ExactModel(cell).Figures();
  using F = ExactFigure;
  for (F beyond : {F::Voc, F::Pmax, F::Vmax, F::Eta})
    EXPECT_EQ(f[beyond].gap, ExactGap::OutOfRange);
  const double Isc = -1e300 * (1e300 / (1e300 + 10));
  EXPECT_TRUE(Near("Isc", f[F::Isc].value, Isc));
  EXPECT_TRUE(Near("Imax", f[F::Imax].value, Isc / 2));
  EXPECT_TRUE(Near("FF", f[F::FF].value, 0.25));
  EXPECT_TRUE(Near("Roc", f[F::Roc].value, 1e300 + 10));
  EXPECT_TRUE(Near("Rsc", f[F::Rsc].value, 1e300 + 10));
}

// Cells that double arithmetic cannot even set up, each against a reference precise enough for
// its cancellation: the precise path finds its precision by agreement.
TEST(ExactEdges, CellsBeyondDoubleArithmeticFindTheirPrecision) {
  const struct {
    const char* label;
    CellParameters cell;
    mpfr_prec_t referenceBits;
  } rows[] = {
      // A denormal thermal voltage (8.6e-316 V) with Rs·Jph·S 2^300 times it: the double bounds
      // say nothing, and Isc is a cancellation of 300 bits, which 256 bits do not resolve.
      {"Vt denormal, 300-bit cancellation",
       {0.5, 0.01, 3.4e-223, 50000, 1e-13, 1e-300, 1e-11},
       1200},
      // Jo·S = 1e310 A, beyond the doubles: Voc = 2.6e-304 V, Isc = -Jph·S (Rs = 0).
      {"Jo S beyond the doubles", {1e10, 0.01, 0, 50000, 1e300, 1, 300}, 200},
      // n·k·T/q = 8.6e-335 V, 0 in double: Voc and Isc round to 0, FF and Roc do not.
      {"Vt below the doubles", {0.5, 0.01, 1e-280, 50000, 1e-13, 1e-300, 1e-30}, 1200},
  };
  for (const auto& row : rows) {
    const BigBits bits(row.referenceBits);
    const ExactFigures got = ExactModel(row.cell).Figures();
    const ReferenceFigures want = Reference(row.cell).Figures();
    for (std::size_t i = 0; i < kExactFigureCount; ++i) {
      ASSERT_TRUE(got.values[i].exists())
          << row.label << " " << kNames[i] << " gap " << int(got.values[i].gap);
      EXPECT_LE(Ulps(got.values[i].value, want.values[i]), kFewUlps)
          << row.label << " " << kNames[i] << ": got " << got.values[i].value << ", reference "
          << want.values[i];
    }
  }
}

TEST(ExactEdges, CurrentBeyondDoublesIsAGapNotInfinity) {
  // Rs = 0 and a tiny n·T: past the open circuit the current is e^(millions) A.
  const ExactModel model({0.5, 0.01, 0, 50000, 1e-13, 1e-6, 300});
  EXPECT_EQ(model.CurrentAt(1.5).gap, ExactGap::OutOfRange);
  EXPECT_TRUE(model.CurrentAt(-0.2).exists());
  EXPECT_EQ(model.CurrentAt(std::numeric_limits<double>::infinity()).gap, ExactGap::OutOfRange);
}

// Parameters from the whole double range, signs and zeros included: every figure and curve point
// is a finite number or a gap with its reason, and every solve ends (the loops are bounded).
TEST(ExactEdges, WildParametersGiveNumbersOrReasonsNeverNaN) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> exponent(-320.0, 308.0);
  std::uniform_int_distribution<int> pick(0, 9);
  auto wild = [&]() {
    switch (pick(random)) {
      case 0:
        return 0.0;
      case 1:
        return -std::pow(10.0, exponent(random));
      case 2:
        return std::numeric_limits<double>::denorm_min();
      default:
        return std::pow(10.0, exponent(random) / 20.0);  // mostly within 1e-16 .. 1e15
    }
  };
  int solved = 0;
  for (int i = 0; i < 3000; ++i) {
    const CellParameters cell{wild(), wild(), wild(), wild(), wild(), wild(), wild()};
    const ExactModel model(cell);
    const ExactFigures f = model.Figures();
    for (const ExactValue& v : f.values) {
      ASSERT_TRUE(!v.exists() || std::isfinite(v.value));
      ASSERT_TRUE(v.exists() || v.gap != ExactGap::None);
      EXPECT_NE(v.gap, ExactGap::NoConvergence) << i;
      solved += v.exists();
    }
    for (double V : {-0.2, 0.0, 0.7, 1.6}) {
      const ExactValue I = model.CurrentAt(V);
      ASSERT_TRUE(!I.exists() || std::isfinite(I.value));
    }
  }
  EXPECT_GT(solved, 3000);  // the draw reaches real solving, not only refusals
}

// ---- Every magnitude the doubles allow. -----------------------------------------------------

// The reference at `bits` and at twice as many, until two give the same doubles (the bisection's
// signs are noise where the precision lacks the bits, so two precisions then disagree).
std::optional<ReferenceFigures> SettledReference(const CellParameters& cell, mpfr_prec_t maxBits) {
  std::optional<ReferenceFigures> coarse;
  for (mpfr_prec_t bits = 256; bits <= maxBits; bits *= 2) {
    const BigBits precision(bits);
    const ReferenceFigures fine = Reference(cell).Figures();
    if (coarse &&
        std::equal(std::begin(fine.values), std::end(fine.values), std::begin(coarse->values),
                   [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
      return fine;
    coarse = fine;
  }
  return std::nullopt;
}

// The physical order of the figures of a cell with light (model sign: the current is negative
// under light): 0 <= Vmax <= Voc, Isc <= Imax <= 0, |Isc| <= Jph·S, Pmax >= 0, FF in [1/4, 1].
::testing::AssertionResult PhysicalOrder(const ExactFigures& f, const CellParameters& c) {
  using F = ExactFigure;
  for (const ExactValue& v : f.values)
    if (!v.exists()) return ::testing::AssertionSuccess();  // a gap is no wrong value
  const double Voc = f[F::Voc].value, Isc = f[F::Isc].value, Vmax = f[F::Vmax].value,
               Imax = f[F::Imax].value, Pmax = f[F::Pmax].value, FF = f[F::FF].value;
  const double IL = c.Jph * c.S;
  if (0.0 <= Vmax && Vmax <= Voc && Isc <= Imax && Imax <= 0.0 && -Isc <= IL && Pmax >= 0.0 &&
      FF >= 0.25 * (1 - 1e-15) && FF <= 1.0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "Voc " << Voc << " Isc " << Isc << " Vmax " << Vmax
                                       << " Imax " << Imax << " Pmax " << Pmax << " FF " << FF;
}

// Each parameter log-uniform over the whole double range (and the shunt sometimes infinite: no
// shunt): every figure is a gap or in the physical order, and where a reference settles within
// 2,048 bits, within a few units in the last place of it. The absurd cells that once gave wrong
// values lead the rows: Rs 1e48 to 1e100 (Isc = Voc/Rs, 160 to 340 bits of cancellation),
// Jo·S = 1e300 (a thousand bits).
TEST(ExactMagnitudes, EveryMagnitudeGivesTheOrderAndTheReferenceOrNothing) {
  const double unitT = 1.0 / (kBoltzmann / kElementaryCharge);
  std::vector<CellParameters> cells = {
      {1, 1, 1e48, 300, 1e-9, 1.6, unitT},
      {1, 1, 1e52, 300, 1e-9, 1.6, unitT},
      {1, 1, 1e55, 300, 1e-9, 1.6, unitT},
      {1, 1, 1e100, 300, 1e-9, 1, 300},
      {1, 1, 0.3, 300, 1e300, 1.6, unitT},
      {1, 1, 0.3, std::numeric_limits<double>::infinity(), 1e-9, 1.6, unitT},
  };
  std::mt19937_64 random(20270103);
  auto anyMagnitude = [&]() {
    return std::pow(10.0, std::uniform_real_distribution<double>(-300.0, 300.0)(random));
  };
  for (int i = 0; i < 400; ++i) {
    CellParameters c{
        1, anyMagnitude(), anyMagnitude(), anyMagnitude(), anyMagnitude(), anyMagnitude(), unitT};
    if (i % 8 == 0) c.Rsh = std::numeric_limits<double>::infinity();
    if (i % 16 == 1) c.Rs = 0.0;
    cells.push_back(c);
  }
  int compared = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellParameters& c = cells[i];
    const ExactFigures got = ExactModel(c).Figures();
    char label[256];
    std::snprintf(label, sizeof label, "cell %zu (Jph %.17g Rs %.17g Rsh %.17g Jo %.17g n %.17g)",
                  i, c.Jph, c.Rs, c.Rsh, c.Jo, c.n);
    EXPECT_TRUE(PhysicalOrder(got, c)) << label;
    // The reference: the first cells always, a sample of the draw (it costs up to seconds).
    if (i >= 6 && i % 5 != 0) continue;
    if (std::isinf(c.Rsh)) continue;  // the reference's shunt is finite
    const std::optional<ReferenceFigures> want = SettledReference(c, 2048);
    if (!want) continue;
    ++compared;
    for (std::size_t k = 0; k < kExactFigureCount; ++k) {
      // (A reference beyond the doubles where Voc is a double is the reference's own failure:
      // its bisection for the maximum left the bracket at a precision without the bits.)
      if (!got.values[k].exists() || !std::isfinite(want->values[k])) continue;
      EXPECT_LE(Ulps(got.values[k].value, want->values[k]), kFewUlps)
          << label << " " << kNames[k] << ": got " << got.values[k].value << ", reference "
          << want->values[k];
    }
  }
  EXPECT_GE(compared, 40);
}

// An infinite shunt is no shunt: the current stays above −(Jph·S + Jo·S) at every voltage, down
// to the most negative double, and no voltage has a current below it. (Taken as the largest
// double instead, the shunt's current V/Rsh reached 5 % of the light at V = −1e307, and
// −8.99e307 V "had" a current of −1.5 A.)
TEST(ExactEdges, NoShuntHoldsTheCurrentAboveTheLightAtEveryVoltage) {
  const double unitT = 1.0 / (kBoltzmann / kElementaryCharge);
  const CellParameters cell{1, 1, 0.3, std::numeric_limits<double>::infinity(), 1e-9, 1.6, unitT};
  const ExactModel model(cell);
  ASSERT_EQ(model.Validity(), ExactGap::None);
  const Reference reference(cell);
  for (double V : {-1.797e308, -1e307, -1.0, 0.0, 20.0, 31.0, 40.0}) {
    const ExactValue I = model.CurrentAt(V);
    ASSERT_TRUE(I.exists()) << V;
    EXPECT_LE(Ulps(I.value, reference.CurrentAt(V)), kPointUlps) << V << ": " << I.value;
  }
  for (double I : {-0.5, 0.0, 1.0}) {
    const ExactValue V = model.VoltageAt(I);
    ASSERT_TRUE(V.exists()) << I;
    EXPECT_LE(Ulps(V.value, reference.VoltageAt(I)), kPointUlps) << I << ": " << V.value;
  }
  for (double I : {-1.5, -10.0, -1.000000001 * (1 + 1e-15)})
    EXPECT_FALSE(model.VoltageAt(I).exists()) << I;
  const ExactFigures f = model.Figures();
  const ReferenceFigures want = reference.Figures();
  for (std::size_t k = 0; k < kExactFigureCount; ++k) {
    ASSERT_TRUE(f.values[k].exists()) << kNames[k];
    EXPECT_LE(Ulps(f.values[k].value, want.values[k]), kFewUlps) << kNames[k];
  }
  // Without a diode as well, the current is −Jph·S at every voltage: no increasing curve.
  EXPECT_EQ(
      ExactModel({1, 1, 0.3, std::numeric_limits<double>::infinity(), 0, 1.6, unitT}).Validity(),
      ExactGap::NoForwardDiode);
}

// The same point gives the same answer whichever function computes it: the current at 0 V is
// Isc and the voltage at no current Voc, to the bit (a dark cell answered Isc = 0 but
// I(0 V) = 7.17e-43 A from the Newton step carried to the root).
TEST(ExactEdges, TheSamePointGivesTheSameAnswer) {
  const double unitT = 1.0 / (kBoltzmann / kElementaryCharge);
  const CellParameters cells[] = {
      kDefaults,
      kWafer,
      {0.5, 0.0, 10, 50000, 1e-13, 1, 300},        // dark
      {1, 0.0, 0.3, 300, 1e-9, 1.6, unitT, 1.6},   // dark, Python's thermal voltage
      {1, 6.0, 0.3, 300, 1e-10, 1.5, unitT, 1.5},  // a module
      {0.5, 0.01, 10, 50000, 1e-13, 1e-6, 300},    // series limited: MPFR
      {1, 1, 0.3, std::numeric_limits<double>::infinity(), 1e-9, 1.6, unitT, 1.6},  // no shunt
  };
  for (const CellParameters& c : cells) {
    const ExactModel model(c);
    const ExactFigures f = model.Figures();
    const ExactValue isc = model.CurrentAt(0.0), voc = model.VoltageAt(0.0);
    ASSERT_TRUE(isc.exists() && voc.exists());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(isc.value),
              std::bit_cast<std::uint64_t>(f[ExactFigure::Isc].value))
        << c.Jph << " " << isc.value << " " << f[ExactFigure::Isc].value;
    EXPECT_EQ(voc.value, f[ExactFigure::Voc].value) << c.Jph;
    if (c.Jph == 0.0) {
      EXPECT_EQ(isc.value, 0.0);
      EXPECT_EQ(voc.value, 0.0);
    }
  }
}

// Python's parameter sets give the thermal voltage whole (nNsVth): every tier takes it as the
// double it is. Points from each tier on a module and a cell: beyond the open circuit (where a
// first-order carry of the last Newton step left 7 units), near it (double-double, where n·k·T/q
// formed exactly in place of nNsVth cost 231 units), and 1e-11 below it (MPFR).
TEST(ExactPoints, AThermalVoltageGivenWholeIsTakenAsItIs) {
  const double unitT = 1.0 / (kBoltzmann / kElementaryCharge);
  struct Row {
    CellParameters cell;
    std::vector<double> voltages;
  };
  const CellParameters module{1,
                              1.7410791175116112,
                              0.8239061088799465,
                              1020.241346298766,
                              4.5462816298398875e-12,
                              2.062150870507974,
                              unitT,
                              2.062150870507974};
  const CellParameters cell{1,
                            0.008643826577154878,
                            0.8042354980209454,
                            848884.6212691109,
                            2.2190746032951687e-11,
                            0.059779228265045545,
                            unitT,
                            0.059779228265045545};
  for (const CellParameters& c : {module, cell}) {
    const ExactModel model(c);
    const Reference reference(c);
    const double Voc = model.Figures()[ExactFigure::Voc].value;
    for (double V : {31.795880222726126, 1.1860327366977712, 0.5 * Voc, 0.9 * Voc,
                     Voc * (1 - 1e-11), Voc * 1.05}) {
      const ExactValue I = model.CurrentAt(V);
      ASSERT_TRUE(I.exists()) << V;
      EXPECT_LE(Ulps(I.value, reference.CurrentAt(V)), kPointUlps)
          << "V " << V << ": got " << I.value << ", reference " << reference.CurrentAt(V);
    }
  }
}

TEST(ExactEdges, RefusedParametersGiveNoCurve) {
  const ExactModel model({0, 0.01, 10, 50000, 1e-13, 1, 300});
  EXPECT_EQ(model.Validity(), ExactGap::Refused);
  EXPECT_EQ(model.CurrentAt(0.5).gap, ExactGap::Refused);
  EXPECT_EQ(model.VoltageAt(0.0).gap, ExactGap::Refused);
}

// ---- The exact curve's voltages. ------------------------------------------------------------

// Each voltage of the exact curve is the double nearest to a whole number of millivolts, -200 mV
// to 1600 mV, as its decimal text reads: independent of the division that forms it.
TEST(ExactCurveVoltages, AreTheDoublesNearestToWholeMillivolts) {
  ASSERT_EQ(kExactCurvePoints, 1801u);
  for (std::size_t i = 0; i < kExactCurvePoints; ++i) {
    const std::string millivolts = std::to_string(static_cast<long>(i) - 200) + "e-3";
    const double want = std::strtod(millivolts.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ExactCurveVoltage(i)),
              std::bit_cast<std::uint64_t>(want))
        << "index " << i << ": " << ExactCurveVoltage(i) << " for " << millivolts << " V";
  }
}

// The sweep's voltages, as RunSweep hands them to the scanner; no scan finds a point.
class VoltageRecorder : public Scanner, public SweepEvents {
 public:
  ScanResult Scan(CellFields& f, const RunConstants&, SweepEvents&) override {
    voltages.push_back(f.V);
    return {false, 0.0};
  }
  void ExpOverflow() override {}
  void FoundPoint(const ScanPoint&) override {}
  std::vector<double> voltages;
};

// The sweep sums its steps at extended precision and stores each sum, so its voltages drift from
// whole millivolts; the exact curve has one point per swept voltage, each within 1e-13 V of it.
TEST(ExactCurveVoltages, OnePointPerSweptVoltage) {
  CellFields f = FieldsOf({0.5, 0.01, 10, 50000, 1e-13, 1, 300});
  InstallFpEnvironment();
  ASSERT_TRUE(PrepareRun(f));
  VoltageRecorder recorder;
  RunSweep(f, RunConstants{}, recorder, recorder);
  ASSERT_EQ(recorder.voltages.size(), kExactCurvePoints);
  double drift = 0.0;
  for (std::size_t i = 0; i < kExactCurvePoints; ++i)
    drift = std::max(drift, std::fabs(recorder.voltages[i] - ExactCurveVoltage(i)));
  EXPECT_EQ(recorder.voltages.front(), ExactCurveVoltage(0));
  EXPECT_LT(recorder.voltages.back(), kVoltageBound);
  EXPECT_GT(drift, 0.0);  // the sweep's own voltages are not the curve's
  EXPECT_LE(drift, 1e-13);
  RecordProperty("largest_drift_V", std::to_string(drift));
}

// The working precision of the precise path: 117 bits and those the bound's cancellation took,
// within 128 and 8,192; no bound (inf, NaN) leaves it to the agreement of two precisions.
TEST(ExactPrecision, FollowsTheErrorBound) {
  const struct {
    double bound;
    int bits;
  } rows[] = {{0.0, kMinPreciseBits},
              {1e-16, kMinPreciseBits},
              {1e-3, 160},
              {1e300, 1166},
              {std::numeric_limits<double>::max(), 1193},
              {std::numeric_limits<double>::infinity(), kUnknownBits},
              {std::nan(""), kUnknownBits}};
  for (const auto& row : rows) EXPECT_EQ(PreciseBitsFor(row.bound), row.bits) << row.bound;
}

struct LambertRow {
  const char* label;
  double L, w;
};
class LambertOfExp : public testing::TestWithParam<LambertRow> {};
TEST_P(LambertOfExp, SolvesWPlusLogW) {
  const LambertRow& row = GetParam();
  const double w = LambertW0OfExp(row.L);
  if (std::isinf(row.L) || row.L < -40) {
    EXPECT_EQ(w, row.w);
  } else {
    EXPECT_NEAR(w, row.w, 1e-14 * row.w);  // a start for Newton: 1e-14 is plenty
  }
}
INSTANTIATE_TEST_SUITE_P(
    Values, LambertOfExp,
    testing::Values(LambertRow{"one", 1.0, 1.0}, LambertRow{"omega", 0.0, 0.56714329040978387},
                    LambertRow{"small", -20.0, 2.0611536181902035e-09},
                    LambertRow{"tiny", -50.0, 1.9287498479639178e-22},
                    LambertRow{"minus infinity", -std::numeric_limits<double>::infinity(), 0.0},
                    LambertRow{"e to the 1000", 1000.0, 993.09916947238910},
                    LambertRow{"e to the 1e300", 1e300, 1e300}),
    RowName());

}  // namespace
}  // namespace velkid
