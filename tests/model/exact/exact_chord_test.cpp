// The exact chord between two voltages against a 200-bit MPFR reference of its own: each current
// solved by bisection of the model written in V and I (not in the solver's junction variable),
// the chord formed from the two.
#include "model/exact/exact_chord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/scan/run.h"
#include "tests/support/big_float.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

// I(V) with the double inputs taken exactly: the root of the decreasing
//   f(I) = I0·expm1((V − Rs·I)/Vt) − IL + (V − Rs·I)/Rsh − I.
Big ReferenceCurrent(const CellParameters& c, double voltage) {
  // The products are formed in Big, not in double, so they bring in no double rounding before the
  // reference starts.
  const Big V(voltage), Rs(c.Rs), Rsh(c.Rsh), I0 = Big(c.Jo) * Big(c.S), IL = Big(c.Jph) * Big(c.S);
  const Big Vt = Big(c.n) * Big(kBoltzmann) * Big(c.T) / Big(kElementaryCharge);
  auto f = [&](const Big& I) {
    const Big Vj = V - Rs * I;
    return I0 * Expm1(Vj / Vt) - IL + Vj / Rsh - I;
  };
  Big lo(-1.0), hi(1.0);
  // Moves lo down until f(lo) is no longer negative; the next line does the same upward for hi.
  // For kWafer near 0 V, IL is 243 · 0.04 = 9.72 and the root lies near -9.72, so lo goes -1, -2,
  // -4, -8, -16 and stops. The count bounds the search if no sign change turns up.
  for (int i = 0; i < 3000 && f(lo).Sign() < 0; ++i) lo = lo * Big(2.0);
  for (int i = 0; i < 3000 && f(hi).Sign() > 0; ++i) hi = hi * Big(2.0);
  for (int i = 0; i < 1200; ++i) {  // 2^-190 of the bracket is far below double resolution
    // f decreases, so a positive f(mid) puts the root above mid and lo moves up; otherwise hi
    // moves down. The root stays between the two throughout.
    Big mid = Half(lo + hi);
    (f(mid).Sign() > 0 ? lo : hi) = mid;
  }
  return Half(lo + hi);
}

double ReferenceChord(const CellParameters& c, double V1, double V2) {
  // For voltages close together the two currents share most of their leading digits, which the
  // subtraction cancels. The extra bits of Big absorb that loss, and the quotient is rounded to
  // double just once, at the end.
  const Big chord = (Big(V2) - Big(V1)) / (ReferenceCurrent(c, V2) - ReferenceCurrent(c, V1));
  return chord.ToDouble();
}

const CellParameters kDefaults{0.5, 0.01, 10, 50000, 1e-13, 1, 300};
const CellParameters kWafer{243, 0.04, 0.005, 50, 1e-13, 1, 300};

// V1 and V2 must differ, since equal voltages would make the reference 0/0; that case stands in
// the gap table.
struct ChordRow {
  std::string label;
  CellParameters cell;
  double V1, V2;
};
class ExactChord : public testing::TestWithParam<ChordRow> {};
TEST_P(ExactChord, AgreesWithTheHighPrecisionChord) {
  const ChordRow& row = GetParam();
  const ExactValue chord = ExactChordResistance(row.cell, row.V1, row.V2);
  // Fatal, so that a chord that does not exist ends the test here, with its gap printed, before
  // its value is used.
  ASSERT_TRUE(chord.exists()) << static_cast<int>(chord.gap);
  const double want = ReferenceChord(row.cell, row.V1, row.V2);
  // The tolerance is relative to the chord. In the row without a diode the cell is linear and the
  // chord is Rs + Rsh = 50010, so about 5e-8 is allowed.
  EXPECT_NEAR(chord.value, want, 1e-12 * std::fabs(want));
  // The chord has no direction.
  EXPECT_EQ(ExactChordResistance(row.cell, row.V2, row.V1).value, chord.value);
}
// With Rs 0 the current drops out of the exponential and f is linear in I; with Jo 0 the
// exponential term vanishes altogether. The remaining rows vary the sizes of the resistances, n, T
// and the voltage step.
INSTANTIATE_TEST_SUITE_P(
    Cells, ExactChord,
    testing::Values(ChordRow{"defaults Rsc chord", kDefaults, -0.00099999999999984,
                             1.59594559789866e-16},
                    ChordRow{"defaults Roc chord", kDefaults, 0.654000000000001, 0.783000000000001},
                    ChordRow{"defaults one step at Voc", kDefaults, 0.655, 0.656},
                    ChordRow{"defaults whole sweep", kDefaults, -0.2, 1.6},
                    ChordRow{"wafer Rsc chord", kWafer, -0.00099999999999984, 1.59594559789866e-16},
                    ChordRow{"wafer past Voc", kWafer, 0.69, 0.691},
                    ChordRow{"Rs 0", {0.5, 0.01, 0, 50000, 1e-13, 1, 300}, 0.654, 0.783},
                    ChordRow{"Rs 0 reverse bias", {0.5, 0.01, 0, 50000, 1e-13, 1, 300}, -0.2, -0.1},
                    ChordRow{"no diode: Rs + Rsh", {0.5, 0.01, 10, 50000, 0, 1, 300}, 0.1, 0.2},
                    ChordRow{"Rsh 1e30 Jo 1e-20", {0.5, 0.01, 10, 1e30, 1e-20, 1, 300}, 0.9, 0.95},
                    ChordRow{"thin film n 2", {1, 0.02, 5, 1000, 1e-9, 2, 300}, 0.5, 0.6},
                    ChordRow{"high Rs 1000", {1, 0.03, 1000, 1e5, 1e-12, 1.3, 300}, 0.7, 1.5},
                    ChordRow{"low shunt 1 Ohm", {1, 0.03, 0.1, 1, 1e-12, 1, 300}, -0.001, 0.001},
                    ChordRow{"leaky diode", {1, 0.03, 1, 1000, 1e-6, 1.5, 300}, 0.3, 0.301},
                    ChordRow{"hot cell", {0.5, 0.01, 10, 50000, 1e-13, 1, 400}, 0.4, 0.5}),
    RowName());

// The counterpart of ChordRow for inputs without a chord: gap is the reason expected in place of a
// value.
struct GapRow {
  std::string label;
  CellParameters cell;
  double V1, V2;
  ExactGap gap;
};
class ExactChordGap : public testing::TestWithParam<GapRow> {};
TEST_P(ExactChordGap, HasNoValueAndSaysWhy) {
  const GapRow& row = GetParam();
  EXPECT_EQ(ExactChordResistance(row.cell, row.V1, row.V2).gap, row.gap);
}
// The first three rows spoil the cell and keep good voltages; the others keep kDefaults and spoil
// the voltages, with non-finite ones tried in either position.
INSTANTIATE_TEST_SUITE_P(
    Cells, ExactChordGap,
    testing::Values(
        GapRow{"n 0", {0.5, 0.01, 10, 50000, 1e-13, 0, 300}, 0.1, 0.2, ExactGap::NoForwardDiode},
        GapRow{"Jo below 0",
               {0.5, 0.01, 10, 50000, -1e-13, 1, 300},
               0.1,
               0.2,
               ExactGap::NoForwardDiode},
        GapRow{"Rsh 0 refused", {0.5, 0.01, 10, 0, 1e-13, 1, 300}, 0.1, 0.2, ExactGap::Refused},
        GapRow{"one voltage twice", kDefaults, 0.1, 0.1, ExactGap::OutOfRange},
        GapRow{"a voltage not finite", kDefaults, 0.1, INFINITY, ExactGap::OutOfRange},
        GapRow{"minus infinity first", kDefaults, -INFINITY, 0.1, ExactGap::OutOfRange},
        GapRow{"not a number", kDefaults, NAN, 0.1, ExactGap::OutOfRange}),
    RowName());

TEST(ExactChordOf, NeedsBothPointsOfThePair) {
  // none{} zeroes its members, so its last one is false, where the two real points have true.
  const ChordPoint before{-0.001, -0.005, true}, after{0.001, -0.005, true}, none{};
  EXPECT_FALSE(ExactChordOf(kDefaults, before, none));
  EXPECT_FALSE(ExactChordOf(kDefaults, none, after));
  const std::optional<ExactValue> chord = ExactChordOf(kDefaults, before, after);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(chord);
  // Exact equality, as the pair must give the very chord of the voltages -0.001 and 0.001. Both
  // points carry the same second number, -0.005, so a quotient over the difference of those would
  // divide by 0.
  EXPECT_EQ(chord->value, ExactChordResistance(kDefaults, -0.001, 0.001).value);
}

}  // namespace
}  // namespace velkid
