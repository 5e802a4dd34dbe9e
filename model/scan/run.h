// One START run as the model sees it: the constants of the sweep, the seven values and their
// validation, the preparation of the sweep (I0, Istart, the first voltage), the divisor of
// ExpArg and the next scanned current. Each of these is written here once; the window's core,
// velkid-cli, the tests, the benchmarks and the fuzz targets call them.
#pragma once

#include <optional>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/cell_fields.h"

namespace velkid {

inline constexpr double kFirstVoltage = -0.2;           // V
inline constexpr double kVoltageBound = 1.6;            // V, exclusive
inline constexpr double kVoltageStep = 0.001;           // V
inline constexpr double kCurrentBound = 0.01;           // A, exclusive
inline constexpr double kScanStep = 1e-08;              // A
inline constexpr double kScanTolerance = 5e-08;         // A, inclusive
inline constexpr double kElementaryCharge = 1.602e-19;  // C, q
inline constexpr double kBoltzmann = 1.381e-23;         // J/K, k
// exp reports an overflow from this argument on and returns 0 at or below the other.
inline constexpr double kExpOverflowArg = 709.7822265625;
inline constexpr double kExpUnderflowArg = -708.39599609375;

// The seven values of START in the window's order (S, Jph, Rs, Rsh, Jo, n, T); START stores them
// one by one, so a text that does not read leaves the earlier ones stored.
inline constexpr int kParameterCount = 7;
enum class Parameter { S, Jph, Rs, Rsh, Jo, n, T };  // by place: S 0 .. T 6
inline constexpr const char* kParameterNames[kParameterCount] = {"S",  "Jph", "Rs", "Rsh",
                                                                 "Jo", "n",   "T"};
inline constexpr double CellFields::*kParameters[kParameterCount] = {
    &CellFields::S,  &CellFields::Jph, &CellFields::Rs, &CellFields::Rsh,
    &CellFields::Jo, &CellFields::n,   &CellFields::T};

// e^x at 64 bits, as the model's exp takes it between its thresholds.
using ExpFunction = ext (*)(ext x);

// The constants of one START run.
struct RunConstants {
  double q = kElementaryCharge;
  double k = kBoltzmann;
  // The model's own exp (ExpExtended, rounded to nearest) when null. A test puts in one that
  // errs in its last bit, to build the scans where the fast scan's guards against such errors
  // matter.
  ExpFunction exp = nullptr;
};

// START computes only with Rsh > 0, Rs >= 0, T > 0 and S > 0 (NaN fails each). The first value
// that fails, in that order of the checks; none when all pass.
std::optional<Parameter> FirstRefusedParameter(const CellFields& f);
inline bool ParametersAccepted(const CellFields& f) { return !FirstRefusedParameter(f); }

// I0 = Jo * S, stored (an overflow ends START).
double SaturationCurrent(const CellFields& f);

// The start of the first scan, Istart = -(Jph * S * 2), stored (an overflow ends START).
double FirstScanStart(const CellFields& f);

// Prepares the sweep after the values passed: I0, Istart and V = -0.2, in that order, each
// stored (a trapping error ends START at the failing store, an FpError naming I0 or Istart). False
// when the first scan could never advance (a photocurrent so large that 1e-08 A vanishes in its
// last digit).
bool PrepareRun(CellFields& f);

// The divisor of ExpArg, n k T, as the scan step forms it: (n * k) * T at 64 bits, not stored.
inline ext ExpArgDivisor(const CellFields& f, const RunConstants& rc) {
  return (static_cast<ext>(f.n) * rc.k) * f.T;
}

// The current scanned after `current`: 1e-08 + current at 64 bits, stored as a double.
inline double NextScanCurrent(double current) {
  return Store(static_cast<ext>(kScanStep) + current);
}

// False when the next scanned current rounds back to `current`: a scan from there would never
// end.
inline bool ScanCanAdvance(double current) { return NextScanCurrent(current) != current; }

}  // namespace velkid
