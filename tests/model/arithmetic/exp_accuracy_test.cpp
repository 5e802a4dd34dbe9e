// exp must be faithful at 64 bits: the result is one of the two extended values around e^x.
// Checked against MPFR at 256 bits over the whole non-reporting range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "model/scan/sweep.h"
#include "tests/oracle/mpfr_reference.h"

namespace velkid {
namespace {

class NoReports : public SweepEvents {
  void ExpOverflow() override { ADD_FAILURE() << "no overflow expected"; }
  void FoundPoint(const ScanPoint&) override {}
};

bool Faithful(double x, ext result) {
  return result == oracle::ReferenceExp(x, MPFR_RNDD) ||
         result == oracle::ReferenceExp(x, MPFR_RNDU);
}

TEST(ModelExp, IsFaithfulAtSixtyFourBits) {
  NoReports events;
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> wide(kExpUnderflowArg, kExpOverflowArg);
  std::uniform_real_distribution<double> sweepRange(-60.0, 60.0);  // where real cells scan
  for (int i = 0; i < 200000; ++i) {
    double x = i % 2 ? wide(random) : sweepRange(random);
    ASSERT_TRUE(Faithful(x, ModelExp(x, events))) << "x = " << x;
  }
}

// The bounded scan search takes e to be exactly 1 wherever every ExpArg is below 2^-66 in size
// (then Id is 0 at every step, whatever I0).
TEST(ModelExp, IsExactlyOneForArgumentsBelowTwoToTheMinus66) {
  NoReports events;
  std::mt19937_64 random(66);
  std::uniform_real_distribution<double> exponent(-1074.0, -66.0);
  for (int i = 0; i < 100000; ++i) {
    double x = std::nextafter(std::pow(2.0, exponent(random)), 0.0);
    if (i % 2) x = -x;
    ASSERT_EQ(ModelExp(x, events), 1.0) << "x = " << x;
  }
  EXPECT_EQ(ModelExp(std::nextafter(0x1p-66, 0.0), events), 1.0);
  EXPECT_EQ(ModelExp(-std::nextafter(0x1p-66, 0.0), events), 1.0);
  EXPECT_EQ(ModelExp(0.0, events), 1.0);
  EXPECT_EQ(ModelExp(-0.0, events), 1.0);
}

// A step whose voltage is not a number carries a quiet NaN to exp, which passes it on without a
// flag or a report, as the operations do.
TEST(ModelExp, PassesANaNThrough) {
  NoReports events;
  InstallFpEnvironment();
  for (double nan :
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
    const ext e = ModelExp(nan, events);
    EXPECT_TRUE(e.IsNaN());
    EXPECT_EQ(e.SignBit(), std::signbit(nan));
  }
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0);
}

TEST(ModelExp, ThresholdsReportAndFlush) {
  struct Counter : SweepEvents {
    int reports = 0;
    void ExpOverflow() override { ++reports; }
    void FoundPoint(const ScanPoint&) override {}
  } counter;
  EXPECT_TRUE(ModelExp(kExpOverflowArg, counter) == INFINITY);
  EXPECT_EQ(counter.reports, 1);
  EXPECT_TRUE(ModelExp(std::nextafter(kExpOverflowArg, 0.0), counter).IsFinite());
  EXPECT_EQ(counter.reports, 1);
  EXPECT_TRUE(ModelExp(kExpUnderflowArg, counter) == 0.0);
  EXPECT_TRUE(ModelExp(std::nextafter(kExpUnderflowArg, 0.0), counter) > 0.0);
}

}  // namespace
}  // namespace velkid
