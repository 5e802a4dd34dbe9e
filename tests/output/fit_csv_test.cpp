// The fit report's CSV: the estimates as JSON writes their numbers, a held parameter, an open
// interval end and an undetermined error left empty, a failed fit's header alone.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "output/fit_report.h"

namespace velkid {
namespace {

constexpr const char* kHeader = "parameter,value,stderr,ci95_low,ci95_high,interval,unit\n";

TEST(FitParameterCsv, RowsForTwoSidedHeldAndOpenEstimates) {
  FitResult result;
  result.status = FitStatus::kFitted;
  const double inf = std::numeric_limits<double>::infinity();
  // Jph two-sided; Rs held; Rsh bounded below with an open top; Jo undetermined; n two-sided.
  result.estimates[0] = {
      0.0300000494, false, 1.25e-08, 0.0299999, 0.0300001, false, FitDetermination::kTwoSided};
  result.estimates[1] = {0.5, true, 0.0, 0.5, 0.5, false, FitDetermination::kTwoSided};
  result.estimates[2] = {
      1000.0, false, inf, 640.5, std::nullopt, true, FitDetermination::kBoundedBelow};
  result.estimates[3] = {
      1e-12, false, inf, std::nullopt, std::nullopt, true, FitDetermination::kUndetermined};
  result.estimates[4] = {1.3, false, 0.002, 1.296, 1.304, false, FitDetermination::kTwoSided};
  EXPECT_EQ(FitParameterCsv(result), std::string(kHeader) +
                                         "Jph,0.0300000494,1.25e-08,0.0299999,0.0300001,two_sided,"
                                         "A/cm^2\n"
                                         "Rs,0.5,0,0.5,0.5,held,Ohm\n"
                                         "Rsh,1000,,640.5,,bounded_below,Ohm\n"
                                         "Jo,1e-12,,,,undetermined,A/cm^2\n"
                                         "n,1.3,0.002,1.296,1.304,two_sided,\n");
}

TEST(FitParameterCsv, FailedFitHasTheHeaderAlone) {
  FitResult result;
  result.status = FitStatus::kNoConvergence;
  EXPECT_EQ(FitParameterCsv(result), kHeader);
}

}  // namespace
}  // namespace velkid
