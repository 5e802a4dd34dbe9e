/*
 * Steps the voltage upwards and at each one looks for a current that agrees with the model.
 * RunSweep passes the cell fields to a Scanner; the exhaustive one runs ScanStep on successive
 * currents, and ScanStep gets its exponential from ModelExp. The fields are shared state: f.V and
 * f.Istart carry the sweep from one voltage to the next, so the caller sets both first.
 */
#include "model/scan/sweep.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "model/arithmetic/exp_extended.h"
#include "model/check.h"

namespace velkid {

StepConstants::StepConstants(const CellFields& f, const RunConstants& rc)
    : rc_(rc), n_(f.n), T_(f.T), Jph_(f.Jph), S_(f.S), Rsh_(f.Rsh) {
  {
    // The two scopes collect flags separately because ScanStep raises them before different
    // stores: these before ExpArg, the others before ZModel.
    const FlagsApart apart;
    byDivisor_ = ExtendedDivisor(ExpArgDivisor(f, rc));
    divisorFlags_ = ExtendedFlags();
  }
  const FlagsApart apart;
  photocurrent_ = static_cast<ext>(f.Jph) * f.S;
  byRsh_ = ExtendedDivisor(f.Rsh);
  modelFlags_ = ExtendedFlags();
}

namespace {

// Unlike ==, this tells 0.0 from -0.0 and matches a NaN with itself.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

bool StepConstants::MadeFromCell(const CellFields& f) const {
  return SameBits(f.n, n_) && SameBits(f.T, T_) && SameBits(f.Jph, Jph_) && SameBits(f.S, S_) &&
         SameBits(f.Rsh, Rsh_);
}

bool StepConstants::MadeFrom(const CellFields& f, const RunConstants& rc) const {
  return MadeFromCell(f) && SameBits(rc.q, rc_.q) && SameBits(rc.k, rc_.k) && rc.exp == rc_.exp;
}

const StepConstants& KeptStepConstants::For(const CellFields& f, const RunConstants& rc) {
  // Rebuilding replaces the held object, so a reference from an earlier call then refers to the
  // new constants.
  if (!constants_ || !constants_->MadeFrom(f, rc)) constants_.emplace(f, rc);
  return *constants_;
}

ext ModelExp(double expArg, SweepEvents& events, ExpFunction exp) {
  if (expArg >= kExpOverflowArg) {
    events.ExpOverflow();
    return Extended::Infinity();
  }
  if (expArg <= kExpUnderflowArg) return 0.0;
  // Only a NaN is left outside the routine's domain (a quiet one: it comes from a store). It
  // passes through, as through every operation.
  if (std::isnan(expArg)) return static_cast<ext>(expArg);
  if (exp != nullptr) return exp(static_cast<ext>(expArg));
  return ExpExtended(expArg);
}

StepResult ScanStep(CellFields& f, const StepConstants& constants, SweepEvents& events) {
  VELKID_CHECK(constants.MadeFromCell(f), "step constants of another cell");
  f.Vj = Store(static_cast<ext>(f.V) - static_cast<ext>(f.Rs) * f.I);
  // Raised only after Vj is stored, so a trap caused by the divisor still leaves the new Vj in f.
  RaiseExtendedFlags(constants.divisorFlags_);
  const double ExpArg =
      Store(constants.byDivisor_.Divide(static_cast<ext>(constants.rc_.q) * f.Vj));
  const ext e = ModelExp(ExpArg, events, constants.rc_.exp);
  f.Id = Store((e - 1.0) * f.I0);
  RaiseExtendedFlags(constants.modelFlags_);
  const double ZModel = Store((static_cast<ext>(f.Id) - constants.photocurrent_) +
                              constants.byRsh_.Divide(static_cast<ext>(f.Vj)));
  const double d = Store(static_cast<ext>(f.I) - ZModel);
  return {ZModel, std::fabs(d) <= kScanTolerance};
}

StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  return ScanStep(f, StepConstants(f, rc), events);
}

ScanResult ExhaustiveScanner::Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  const StepConstants& constants = constants_.For(f, rc);
  while (f.I < kCurrentBound) {
    // Tested before counting: with a limit of 3 the fourth step is not taken and steps_ stays 3.
    // The count runs on across voltages.
    if (steps_ >= stepLimit_) {
      limitReached_ = true;
      break;
    }
    ++steps_;
    if (progress_ != nullptr && steps_ % ScanProgress::kStepsPerReport == 0)
      progress_->Stepped(steps_, f.V);
    StepResult step = ScanStep(f, constants, events);
    // Returns before f.I advances, so RunSweep reports the current that matched.
    if (step.found) return {true, step.ZModel};
    f.I = NextScanCurrent(f.I);
  }
  return {false, 0.0};
}

void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, Scanner& scanner) {
  scanner.StartSweep();
  while (f.V < kVoltageBound) {
    f.I = f.Istart;
    ScanResult result = scanner.Scan(f, rc, events);
    if (result.found) {
      events.FoundPoint({f.V, f.I, result.ZModel});
      // After a scan without a point Istart keeps its value, and the next voltage starts from the
      // same current.
      f.Istart = result.ZModel;
    }
    f.V = Store(static_cast<ext>(kVoltageStep) + f.V);
  }
}

}  // namespace velkid
