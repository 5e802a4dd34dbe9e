// The exact curve as the chart draws it: the voltages of the exact curve with their currents in
// mA, cut where a current lies beyond the double range.
#include "output/exact_curve.h"

#include <gtest/gtest.h>

namespace velkid {
namespace {

TEST(ExactCurve, DefaultsGiveOnePieceInMilliamperes) {
  const auto pieces = ExactCurvePieces({0.5, 0.01, 10, 50000, 1e-13, 1, 300});
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(pieces[0].size(), kExactCurvePoints);
  for (std::size_t i = 0; i < kExactCurvePoints; ++i)
    ASSERT_EQ(pieces[0][i].x, ExactCurveVoltage(i)) << "index " << i;
  // At 0 V the short-circuit current of the comparison table: -4.99900019966456 mA.
  const plot::SeriesPoint& shortCircuit = pieces[0][200];
  ASSERT_EQ(shortCircuit.x, 0.0);
  EXPECT_NEAR(shortCircuit.y, -4.99900019966456, 1e-13);
}

TEST(ExactCurve, EndsWhereTheCurrentLeavesTheDoubleRange) {
  // Rs = 0 and a tiny n: beyond the open circuit (0.66 uV) the current is e^(millions) A.
  const auto pieces = ExactCurvePieces({0.5, 0.01, 0, 50000, 1e-13, 1e-6, 300});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].front().x, -0.2);
  // -Jph·S plus -0.2 V over the shunt: -5 mA - 0.004 mA (the dark diode adds -5e-11 mA).
  EXPECT_NEAR(pieces[0].front().y, -5.004, 1e-9);
  EXPECT_LT(pieces[0].size(), kExactCurvePoints);
  EXPECT_EQ(pieces[0].back().x, 0.0);
}

}  // namespace
}  // namespace velkid
