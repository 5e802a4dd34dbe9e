// The voltage sweep of START and its current scan.
//
// For each voltage V = -0.2, V + 0.001, ... below 1.6 the scan tries the currents
// I = Istart, 1e-08 + I, ... below 0.01 until one agrees with the model current ZModel that it
// implies to within 5e-08 A. That point is plotted, fed to the figures and listed, and its
// ZModel becomes the start of the next voltage's scan.
#pragma once

#include <cstdint>
#include <optional>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/cell_fields.h"
#include "model/scan/run.h"

namespace velkid {

// A point the scan found: the sweep voltage, the scanned current and the model current there.
struct ScanPoint {
  double V;
  double I;
  double ZModel;
};

// What the sweep tells the command while it runs.
class SweepEvents {
 public:
  virtual ~SweepEvents() = default;
  // A scan step met the exp overflow threshold; the step goes on with e = +infinity.
  virtual void ExpOverflow() = 0;
  // The scan found a point: plot it, update the figures, list it.
  virtual void FoundPoint(const ScanPoint& point) = 0;
};

// exp as the model takes it: +infinity with a report at or above kExpOverflowArg, 0 at or
// below kExpUnderflowArg, else e^x rounded to nearest at 64 bits (from `exp` when it is given).
ext ModelExp(double expArg, SweepEvents& events, ExpFunction exp = nullptr);

struct StepResult {
  double ZModel;
  bool found;
};

// What the steps of a scan take from the cell fields and the run constants that no step changes
// (n, T, Jph, S, Rsh; q, k, exp), worked out once: the divisor of ExpArg, n k T, and the
// photocurrent, Jph S, with the flags their products raised, and the reciprocals for the
// divisions by n k T and by Rsh (ExtendedDivisor). A step given them stores the same bits and
// traps at the same store as one that forms the products and divides by itself: the flags of a
// product (and of converting Rsh) are raised again at every step, before the store that uses it.
class StepConstants {
 public:
  StepConstants(const CellFields& f, const RunConstants& rc);
  // True when made from the same bits of these fields and constants.
  bool MadeFrom(const CellFields& f, const RunConstants& rc) const;
  const RunConstants& Run() const { return rc_; }

 private:
  friend StepResult ScanStep(CellFields& f, const StepConstants& constants, SweepEvents& events);
  bool MadeFromCell(const CellFields& f) const;

  RunConstants rc_;
  double n_, T_, Jph_, S_, Rsh_;  // the fields they were made from
  ExtendedDivisor byDivisor_;     // n k T
  std::uint16_t divisorFlags_;
  ext photocurrent_;  // Jph S
  ExtendedDivisor byRsh_;
  std::uint16_t modelFlags_;  // of Jph S and of converting Rsh, both used by the store of ZModel
};

// The step constants of a scanner: made again only for a scan whose fields or constants are not
// those they were made from. Each scanner keeps its own (model/scan/sweep.cpp keeps none), so that
// two runs, each with its own scanner, share nothing even on two threads.
class KeptStepConstants {
 public:
  const StepConstants& For(const CellFields& f, const RunConstants& rc);

 private:
  std::optional<StepConstants> constants_;
};

// One scan step at the voltage f.V for the current f.I: stores Vj and Id, returns ZModel and
// whether |I - ZModel| <= 5e-08. Trapping errors end it at the failing store. `constants` must
// have been made from f's cell (n, T, Jph, S, Rsh), which the steps of a scan do not change.
StepResult ScanStep(CellFields& f, const StepConstants& constants, SweepEvents& events);
// The same with the step constants made for this step alone.
StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events);

struct ScanResult {
  bool found;
  double ZModel;
};

// The scan of one voltage, starting from f.I (= Istart). On return f.I, f.Vj and f.Id hold
// what its last step left; a trapping error leaves them as the failing step stored them. A scan
// that reaches 0.01 finds nothing.
class Scanner {
 public:
  virtual ~Scanner() = default;
  virtual ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) = 0;
  // RunSweep calls this before the first voltage of a sweep: a scanner with a limit on the steps
  // of a sweep (model/scan/scan_bound.h) starts its count afresh.
  virtual void StartSweep() {}
};

// Told how far the exhaustive scan has come, every kStepsPerReport steps (velkid-cli --literal
// shows it: such a START can take hours).
class ScanProgress {
 public:
  static constexpr std::int64_t kStepsPerReport = std::int64_t{1} << 20;
  virtual ~ScanProgress() = default;
  // `steps` steps taken by all scans so far; the current scan is at the voltage V.
  virtual void Stepped(std::int64_t steps, double V) = 0;
};

// The reference scan: every 1e-08 A step in turn. It counts the steps it takes; a scan that
// would take a step beyond the step limit ends there without a point (a bound for tests and
// fuzzing; a START has none).
class ExhaustiveScanner : public Scanner {
 public:
  explicit ExhaustiveScanner(std::int64_t stepLimit = INT64_MAX, ScanProgress* progress = nullptr)
      : stepLimit_(stepLimit), progress_(progress) {}
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override;

  // Scan steps taken by all scans so far.
  std::int64_t Steps() const { return steps_; }
  // True once a scan was cut off by the step limit.
  bool LimitReached() const { return limitReached_; }

 private:
  std::int64_t stepLimit_;
  ScanProgress* progress_;
  std::int64_t steps_ = 0;
  bool limitReached_ = false;
  KeptStepConstants constants_;
};

// The voltage loop from f.V = -0.2 until V >= 1.6; FinishFigures follows it in the command.
void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, Scanner& scanner);

}  // namespace velkid
