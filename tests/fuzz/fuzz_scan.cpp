// The fast current scan against the exhaustive one, on single scans of arbitrary cells.
//
// Input: nine doubles, bit for bit (72 bytes): S, Jph, Rs, Rsh, Jo, n, T, the voltage V and the
// scan start Istart. Cells that START would not scan are skipped: a parameter that is not
// finite, a failed validation (Rsh > 0, Rs >= 0, S > 0), I0 = Jo * S beyond the double range, or
// a start below 0.01 A from which a 1e-08 A step cannot advance. T < 0, which START refuses, is
// kept: the scan takes it as it takes n < 0 (ExpArg changes sign), and it reaches the bounded
// search the same way.
//
// Bound: the exhaustive scan runs first, for at most kStepBudget steps; a longer scan skips the
// input. The fast scan then runs on the same fields and must leave exactly what the exhaustive
// one left: found or not, ZModel, the stored I, Vj and Id (bit for bit), whether an exp overflow
// was reported, and the error that ended the scan. The fast scan may not refuse (the stepping
// limit is far above the budget).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/arithmetic/fp_environment.h"
#include "model/error.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/fast_scan.h"
#include "model/scan/run.h"
#include "model/scan/scan_bound.h"
#include "model/scan/sweep.h"

namespace {

using namespace velkid;

constexpr std::int64_t kStepBudget = 20000;

class NoteReports : public SweepEvents {
 public:
  void ExpOverflow() override { reported = true; }
  void FoundPoint(const ScanPoint&) override {}
  bool reported = false;
};

struct Record {
  bool found = false;
  double ZModel = 0, I = 0, Vj = 0, Id = 0;
  bool reported = false;
  std::string error;
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool operator==(const Record& a, const Record& b) {
  return a.found == b.found && Same(a.ZModel, b.ZModel) && Same(a.I, b.I) && Same(a.Vj, b.Vj) &&
         Same(a.Id, b.Id) && a.reported == b.reported && a.error == b.error;
}

Record Scan(CellFields f, Scanner& scanner) {
  InstallFpEnvironment();
  NoteReports events;
  Record record;
  try {
    ScanResult result = scanner.Scan(f, RunConstants{}, events);
    record.found = result.found;
    record.ZModel = result.found ? result.ZModel : 0.0;
  } catch (const FpError& error) {
    record.error = std::string(error.what());
  } catch (const ScanRefused&) {
    InstallFpEnvironment();
    record.error = "refused by the stepping limit";
  }
  record.I = f.I, record.Vj = f.Vj, record.Id = f.Id;
  record.reported = events.reported;
  return record;
}

void Print(const char* name, const Record& r) {
  std::fprintf(stderr, "  %s: found=%d ZModel=%a I=%a Vj=%a Id=%a reported=%d error='%s'\n", name,
               r.found, r.ZModel, r.I, r.Vj, r.Id, r.reported, r.error.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != 9 * sizeof(double)) return 0;
  double v[9];
  std::memcpy(v, data, sizeof v);
  for (double x : v)
    if (!std::isfinite(x)) return 0;
  CellFields f = FieldsOf({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
  f.V = v[7], f.Istart = v[8];
  // START's validation, but with T of either sign (T = 0 is refused: ExpArg's divisor is 0).
  CellFields accepted = f;
  accepted.T = std::fabs(f.T);
  if (!ParametersAccepted(accepted)) return 0;
  InstallFpEnvironment();
  if (f.Istart < kCurrentBound && !ScanCanAdvance(f.Istart)) return 0;
  try {
    f.I0 = SaturationCurrent(f);
  } catch (const FpError&) {
    InstallFpEnvironment();
    return 0;
  }
  f.I = f.Istart;

  ExhaustiveScanner capped(kStepBudget);
  const Record reference = Scan(f, capped);
  if (capped.LimitReached()) {
    InstallFpEnvironment();
    return 0;
  }
  FastScanner fastScanner;
  const Record fast = Scan(f, fastScanner);
  if (!(fast == reference)) {
    std::fprintf(stderr,
                 "fuzz_scan: the fast scan differs from the exhaustive one\n"
                 "  S=%a Jph=%a Rs=%a Rsh=%a Jo=%a n=%a T=%a V=%a Istart=%a\n",
                 f.S, f.Jph, f.Rs, f.Rsh, f.Jo, f.n, f.T, f.V, f.Istart);
    Print("exhaustive", reference);
    Print("fast", fast);
    std::abort();
  }
  InstallFpEnvironment();
  return 0;
}
