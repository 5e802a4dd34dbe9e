// The voltage sweep of START and its current scan.
//
// For each voltage V = -0.2, V + 0.001, ... below 1.6 the scan tries the currents
// I = Istart, 1e-08 + I, ... below 0.01 until one agrees with the model current ZModel that it
// implies to within 5e-08 A. That point is plotted, fed to the figures and listed, and its
// ZModel becomes the start of the next voltage's scan.
#pragma once

#include <cstdint>

#include "model/cell_fields.h"
#include "model/fp_environment.h"
#include "model/run.h"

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

// One scan step at the voltage f.V for the current f.I: stores Vj and Id, returns ZModel and
// whether |I - ZModel| <= 5e-08. Trapping errors end it at the failing store.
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
  // of a sweep (model/scan_bound.h) starts its count afresh.
  virtual void StartSweep() {}
};

// The reference scan: every 1e-08 A step in turn. It counts the steps it takes; a scan that
// would take a step beyond the step limit ends there without a point (a bound for tests and
// fuzzing; a START has none).
class ExhaustiveScanner : public Scanner {
 public:
  explicit ExhaustiveScanner(std::int64_t stepLimit = INT64_MAX) : stepLimit_(stepLimit) {}
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override;

  // Scan steps taken by all scans so far.
  std::int64_t Steps() const { return steps_; }
  // True once a scan was cut off by the step limit.
  bool LimitReached() const { return limitReached_; }

 private:
  std::int64_t stepLimit_;
  std::int64_t steps_ = 0;
  bool limitReached_ = false;
};

// The voltage loop from f.V = -0.2 until V >= 1.6; FinishFigures follows it in the command.
void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, Scanner& scanner);

}  // namespace velkid
