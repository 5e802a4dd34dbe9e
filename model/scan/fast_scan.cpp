#include "model/scan/fast_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "model/check.h"
#include "model/scan/fast_scan_probe.h"

namespace velkid {
namespace {

// The probe of a step that did not trap lies within the band.
bool InBand(const StepProbe& probe) {
  return !probe.trapped && std::fabs(probe.d) <= kScanTolerance;
}
// The step traps or its mismatch has come up to the lower edge of the tolerance band.
bool Reached(const StepProbe& probe) { return probe.trapped || probe.d >= -kScanTolerance; }

// The exp of the model can put the results of two arguments out of order only where they lie
// within 2^-4 of 0 (with an error below 16 units in its last place, consecutive results farther
// out differ by more than the error; the seam of the tests and ModelExpOrder check this). There
// e < e^(1/16) < 1.0646, so |e - 1| < 0.07.
constexpr double kExpDisorderSpan = 0.07;
// The window is probed step by step; a wider one makes the exhaustive scan run instead (an I0
// beyond about 5e11 A).
constexpr double kMaxWindowSteps = 4096;

// How far ZModel can rise from one step to a later one (W, in A), for a scan from `Istart`.
// Every operation of a step is monotone except exp, so d = I - ZModel can fall only by what
// exp's last-bit disorder near e = 1 lets through, summed over the roundings that follow it:
//   2^-55 |I0|                   Id = (e - 1) I0: two results out of order, each within 16 units
//                                of 2^-63 (2^-58 |I0|), and the rounding of Id to double at both
//                                steps (half a unit of |Id| < 0.07 |I0|: 2^-56.8 |I0| together);
//   2^-62 (0.07 |I0| + |Jph S|)  the 64-bit rounding of Id - Jph S at both steps (2^-64 of its
//                                size each);
//   2^-51 current                the rounding of the sum, of ZModel and of d to double at both
//                                steps, at the size of a current near the band: at most
//                                2 max(|Istart|, 0.01) + 1e-6 A.
// With Rs = 0 nothing of the step depends on I, and with I0 = 0 there is no Id to disorder.
// (A bound, worked out in double precision: generous enough for its own roundings.)
double ExpDisorderBoundA(const CellFields& f, double Istart) {
  if (f.Rs == 0 || f.I0 == 0) return 0.0;
  const double current = 2 * std::max(std::fabs(Istart), kCurrentBound) + 1e-6;
  const double fromId = 0x1p-55 * std::fabs(f.I0);
  const double fromDifference =
      0x1p-62 * (kExpDisorderSpan * std::fabs(f.I0) + std::fabs(f.Jph * f.S));
  const double fromCurrent = 0x1p-51 * current;
  return fromId + fromDifference + fromCurrent;
}

// The number of steps within W of each other: a step is at least a third of 1e-08 A. Negative
// when the window is too wide to probe (or W is not a number).
std::int64_t WindowSteps(double boundA) {
  const double steps = std::floor(3 * boundA / kScanStep);
  if (!(steps <= kMaxWindowSteps)) return -1;
  return static_cast<std::int64_t>(steps);
}

// The scan of one voltage: its currents, the prober of its steps, and the latest probes (to
// replay one rather than run it again).
class FastScan {
 public:
  // `path` is set to kExhaustiveAfterStep0 where the scan goes on the exhaustive way.
  FastScan(CellFields& f, const StepConstants& constants, SweepEvents& events, ScanState& state,
           FastScanner::ScanPath& path)
      : f_(f),
        constants_(constants),
        rc_(constants.Run()),
        events_(events),
        state_(state),
        sequence_(state.sequences.From(f.I)),
        prober_(f, constants, sequence_),
        reportsCanFollow_(f.Rs != 0 && ExpArgDivisor(f, rc_) < 0),
        path_(path) {}

  ScanResult Run();

 private:
  // Where the search puts the end of the exhaustive scan: the step `terminal` (which finds the
  // point when `inBand`, else traps, or is the end of the scan), or nowhere it can tell.
  struct End {
    bool exhaustive;  // the scan goes on exhaustively after step 0
    std::int64_t terminal;
    bool inBand;
  };

  StepProbe Probe(std::int64_t j) {
    const StepProbe probe = prober_.Probe(j);
    if (!probe.trapped) probed_[probedCount_++ % probed_.size()] = {j, probe};
    return probe;
  }
  template <typename Holds>
  ProbedStep FirstWhere(std::int64_t from, Holds holds) {
    return velkid::FirstWhere(
        from, sequence_.EndIndex(), [this](std::int64_t j) { return Probe(j); }, holds);
  }
  bool Replay(std::int64_t j, double* ZModel = nullptr);
  ScanResult ContinueExhaustively();
  double EstimateReach() const;
  ProbedStep FirstReached(double d0);
  ProbedStep FirstTrap(std::int64_t from);
  End Locate(double d0, bool firstReported);
  ScanResult Finish(std::int64_t terminal, bool inBand);

  CellFields& f_;
  const StepConstants& constants_;
  const RunConstants& rc_;
  SweepEvents& events_;
  ScanState& state_;
  ScanSequence& sequence_;
  StepProber prober_;
  bool reportsCanFollow_;  // ExpArg rises along the scan: its reports form a final run
  FastScanner::ScanPath& path_;
  // The latest probes that did not trap: the real step at one of them would store the same (the
  // same computation on the same values).
  std::array<ProbedStep, 4> probed_;  // the first min(probedCount_, 4) entries are in use
  std::size_t probedCount_ = 0;
};

// After the real step at f_.I found nothing: the rest of the scan without the monotone argument.
ScanResult FastScan::ContinueExhaustively() {
  path_ = FastScanner::ScanPath::kExhaustiveAfterStep0;
  return ScanBeyondMonotone(f_, constants_, events_, true, state_);
}

// Where d of the scan comes up to -5e-08, by the same model in double precision with an exp
// clipped to the double range: a safeguarded Newton iteration on [I(0), 0.01]. Only a hint for
// where to probe first; NaN when the model gives none.
double FastScan::EstimateReach() const {
  const double c = rc_.q / (f_.n * rc_.k * f_.T);
  if (!std::isfinite(c) || c == 0) return NAN;
  auto mismatch = [&](double current, double& slope) {
    const double junction = f_.V - f_.Rs * current;
    const double e = std::exp(std::clamp(c * junction, -745.0, 709.0));
    slope = 1 + f_.Rs * f_.I0 * c * e + f_.Rs / f_.Rsh;
    return current - (f_.I0 * (e - 1) - f_.Jph * f_.S + junction / f_.Rsh) + kScanTolerance;
  };
  double slope;
  double a = f_.I;
  double b = kCurrentBound;
  const double ga = mismatch(a, slope);
  const double gb = mismatch(b, slope);
  if (!(ga < 0)) return a;
  if (!(gb > 0)) return b;
  double x = a + (b - a) * (-ga / (gb - ga));
  for (int i = 0; i < 200 && b - a > kScanStep / 8; ++i) {
    const double width = b - a;
    const double g = mismatch(x, slope);
    if (!std::isfinite(g)) return NAN;
    (g < 0 ? a : b) = x;
    const double newton = x - g / slope;
    // Newton while it stays inside and keeps halving the bracket; bisection otherwise.
    x = newton > a && newton < b && (b - a) < width * 0.75 + kScanStep ? newton : a + (b - a) / 2;
  }
  return x;
}

// The first step j >= 1 that traps or whose d is at least -5e-08, given that step 0 (d0) is
// below the band, with its outcome; EndIndex() when none is. d never decreases (up to the window
// handled by the caller), and the traps left after step 0 and after the reports at the start (see
// FirstTrap) form a final run of steps, as do the reports of a rising ExpArg (d = +infinity
// there), so the predicate is false and then true. The first probe is the model's estimate, then
// strides doubling away from it until the first reached step is bracketed; then interpolation
// within the bracket, each time also trying the neighbour on the other side, alternating with
// bisection.
ProbedStep FastScan::FirstReached(double d0) {
  ProbedStep lo{0, StepProbe{.d = d0}};  // below the band
  ProbedStep hi{-1, StepProbe{}};        // reached

  const std::int64_t estimated = [&] {
    const double estimate = EstimateReach();
    return std::isnan(estimate) ? std::int64_t{1} : sequence_.FirstIndexAtOrAbove(estimate);
  }();
  std::int64_t guess = std::max<std::int64_t>(estimated, 1);
  if (!sequence_.Scans(guess)) guess = sequence_.EndIndex() - 1;
  const StepProbe first = Probe(guess);
  if (Reached(first)) {
    hi = {guess, first};
    // Down from the estimate until a step below the band.
    for (std::int64_t stride = 1; hi.j - 1 > lo.j; stride *= 2) {
      const std::int64_t j = std::max(hi.j - stride, lo.j + 1);
      const StepProbe below = Probe(j);
      if (!Reached(below)) {
        lo = {j, below};
        break;
      }
      hi = {j, below};
    }
  } else {
    lo = {guess, first};
    // Up from the estimate until a reached step or the end.
    for (std::int64_t stride = 1;; stride = std::min<std::int64_t>(stride * 2, INT64_C(1) << 60)) {
      std::int64_t j = lo.j + stride;
      if (!sequence_.Scans(j)) j = sequence_.EndIndex() - 1;
      if (j <= lo.j) return {sequence_.EndIndex(), StepProbe{}};  // lo is the last scanned step
      const StepProbe above = Probe(j);
      if (Reached(above)) {
        hi = {j, above};
        break;
      }
      lo = {j, above};
    }
  }

  bool bisect = false;
  while (hi.j - lo.j > 1) {
    const ext dLo = lo.probe.d;
    const ext dHi = hi.probe.d;
    std::int64_t j = lo.j + (hi.j - lo.j) / 2;
    const bool interpolate =
        !bisect && !hi.probe.trapped && dLo.IsFinite() && dHi.IsFinite() && dHi > dLo;
    if (interpolate) {
      const ext fraction = (static_cast<ext>(-kScanTolerance) - dLo) / (dHi - dLo);
      const ext at = Ceil(FromInt64(lo.j) + fraction * FromInt64(hi.j - lo.j));
      j = TruncateToInt64(std::clamp(at, FromInt64(lo.j + 1), FromInt64(hi.j - 1)));
    }
    const StepProbe probe = Probe(j);
    if (Reached(probe)) {
      hi = {j, probe};
      if (interpolate && hi.j - 1 > lo.j) {
        const StepProbe below = Probe(hi.j - 1);
        if (!Reached(below)) return hi;
        hi = {hi.j - 1, below};
      }
    } else {
      lo = {j, probe};
      if (interpolate && lo.j + 1 < hi.j) {
        const StepProbe above = Probe(lo.j + 1);
        if (Reached(above)) return {lo.j + 1, above};
        lo = {lo.j + 1, above};
      }
    }
    bisect = interpolate;
  }
  return hi;
}

// The first trapping step from `from` on (no step before it is within the band), or EndIndex().
//
// Each kind of trapping store fails on a run of steps at one end of the monotone range of its
// value: Vj and ExpArg beyond the double range, Id and ZModel beyond it where a large I0 meets a
// large finite e, Id = infinity * 0 where exp overflows with I0 = 0. Those at the start of the
// scan showed at step 0. Where ExpArg falls along the scan the reports come first; the steps
// where a finite e overflows Id or ZModel follow right after them and were settled when the
// reports were; what is left is a final run of steps. Where ExpArg rises, those steps come
// right before the reports, and together with them and the traps among them (ExpArg beyond
// the double range, infinity * 0) they again make a final run.
ProbedStep FastScan::FirstTrap(std::int64_t from) {
  auto trapped = [](const StepProbe& o) { return o.trapped; };
  if (!reportsCanFollow_) return FirstWhere(from, trapped);
  const ProbedStep marked =
      FirstWhere(from, [](const StepProbe& o) { return o.trapped || o.reported; });
  if (!sequence_.Scans(marked.j) || marked.probe.trapped) return marked;
  return FirstWhere(marked.j + 1, trapped);
}

// Leaves the fields as the real step j would (its current, Vj, Id and report), from a probe of
// that step that did not trap; false when there is none.
bool FastScan::Replay(std::int64_t j, double* ZModel) {
  for (std::size_t i = 0; i < std::min(probedCount_, probed_.size()); ++i) {
    if (probed_[i].j != j) continue;
    const StepProbe& p = probed_[i].probe;
    f_.I = sequence_.Current(j);
    f_.Vj = p.Vj;
    f_.Id = p.Id;
    if (p.reported) events_.ExpOverflow();
    if (ZModel != nullptr) *ZModel = p.ZModel;
    return true;
  }
  return false;
}

// Runs the real steps around the terminal one, as the exhaustive scan leaves them: the step
// before (its report, and its Vj and Id where the terminal step traps before storing them) and
// the terminal step, which finds the point or traps; or, for a scan without a point, the last
// step, followed by the first current at or above 0.01. Reports can only follow step 0 when they
// lie at the end of the scan (ExpArg rising with I), and then the step before shows one if any
// step up to it does.
// A step that was probed without trapping is replayed rather than run again.
ScanResult FastScan::Finish(std::int64_t terminal, bool inBand) {
  const bool noPoint = !sequence_.Scans(terminal);  // terminal is the end of the scan
  const std::int64_t last = terminal - 1;
  // Before a found point the step before matters only for a report that step 0 did not show.
  if (last >= 1 && (noPoint || !inBand || reportsCanFollow_) && !Replay(last)) {
    f_.I = sequence_.Current(last);
    const StepResult step = ScanStep(f_, constants_, events_);
    // A probe ran this very computation and did not find it.
    VELKID_CHECK(!step.found, "the step before the end of a fast scan found a point");
    if (step.found) return {true, step.ZModel};
  }
  f_.I = sequence_.Current(terminal);
  if (noPoint) return {false, 0.0};
  double ZModel;
  if (inBand && Replay(terminal, &ZModel)) return {true, ZModel};
  const StepResult step = ScanStep(f_, constants_, events_);
  if (step.found) return {true, step.ZModel};
  // The probe of this step trapped (the real step threw above) or was within the band.
  VELKID_CHECK(false, "the terminal step of a fast scan neither trapped nor found its point");
  return ContinueExhaustively();
}

// The phases of a fast scan, in order:
//  1. Step 0 runs for real: its report, the errors that sit at the start of a scan, and the d
//     from which the search sets out. A point there, or a scan of one step, ends it.
//  2. The window: Vj / Rsh must stay far from the double range, and the steps that exp's last
//     bit can put out of order (WindowSteps) must be few; otherwise the scan goes on exhaustively.
//  3. Reports at the start (ExpArg falling): the first step without one; a trap there ends it.
//  4. The first step that traps or whose d comes up to -5e-08 (FirstReached).
//  5. The window below it: an earlier step within the band or trapping ends the scan there.
//  6. The reached step itself, when it traps or lies within the band.
//  7. The window above it, where the step jumped over the band.
//  8. After that only a trap can end the scan early (FirstTrap), else it ends without a point.
// Phases 2 to 8 only probe (Locate); every end runs (or replays) the real steps where the
// exhaustive scan ends (Finish).
ScanResult FastScan::Run() {
  // 1.
  NoteReports firstReports(&events_);
  const StepResult first = ScanStep(f_, constants_, firstReports);
  if (first.found) return {true, first.ZModel};
  const double d0 = Store(static_cast<ext>(f_.I) - first.ZModel);
  if (!sequence_.Scans(1)) return Finish(1, false);
  // 2. to 8. No flag of the search's own arithmetic reaches the real steps.
  const End end = [&] {
    const FlagsApart apart;
    return Locate(d0, firstReports.reported);
  }();
  if (end.exhaustive) return ContinueExhaustively();
  return Finish(end.terminal, end.inBand);
}

FastScan::End FastScan::Locate(double d0, bool firstReported) {
  constexpr End kExhaustive{true, 0, false};
  auto at = [](std::int64_t terminal, bool inBand) { return End{false, terminal, inBand}; };
  // 2. ZModel can overflow only where Id is close to the double range, far from where exp is
  // close to 1 (where its order is exact), when Vj / Rsh is. Vj lies between its value at step 0
  // and V - Rs * 0.01.
  const ext vjBound = Abs(static_cast<ext>(f_.Vj)) + Abs(static_cast<ext>(f_.V)) +
                      static_cast<ext>(f_.Rs) * kCurrentBound;
  if (!(vjBound / f_.Rsh <= 0x1p1000)) return kExhaustive;
  // The model's exp is rounded to nearest, so it keeps every two arguments in order and the
  // window is empty; only an exp put in by a test (RunConstants::exp) may err in its last bit.
  const std::int64_t window = rc_.exp == nullptr ? 0 : WindowSteps(ExpDisorderBoundA(f_, f_.I));
  if (window < 0) return kExhaustive;

  // 3. Where ExpArg falls along the scan and step 0 reported, the reports go on up to some
  // step r (with d = -infinity, I0 > 0); a large I0 can overflow Id or ZModel with the finite e
  // of the steps right after them, in a run that begins at r if anywhere.
  if (!reportsCanFollow_ && firstReported) {
    const ProbedStep r = FirstWhere(1, [](const StepProbe& o) { return !o.reported; });
    if (sequence_.Scans(r.j) && r.probe.trapped) return at(r.j, false);
  }

  // 4.
  const ProbedStep reached = d0 > kScanTolerance ? ProbedStep{0, StepProbe{}} : FirstReached(d0);

  // 5. An earlier step within the band would lie within W below the step before `reached`.
  for (std::int64_t j = std::max<std::int64_t>(1, reached.j - 1 - window); j <= reached.j - 2;
       ++j) {
    const StepProbe probe = Probe(j);
    if (probe.trapped || InBand(probe)) return at(j, InBand(probe));
  }
  if (!sequence_.Scans(reached.j)) return at(reached.j, false);
  // 6.
  if (reached.j > 0 && (reached.probe.trapped || InBand(reached.probe)))
    return at(reached.j, InBand(reached.probe));
  // 7. The step jumped over the band: only a step within W above it can still fall into it.
  std::int64_t j = reached.j + 1;
  for (; j <= reached.j + window && sequence_.Scans(j); ++j) {
    const StepProbe probe = Probe(j);
    if (probe.trapped || InBand(probe)) return at(j, InBand(probe));
  }
  // 8.
  return at(FirstTrap(std::max<std::int64_t>(j, 1)).j, false);
}

// The conditions under which d never decreases along the scan and the traps lie at its ends.
bool FastScanApplies(const CellFields& f, const RunConstants& rc) {
  const double values[] = {f.V, f.I, f.Rs, f.Rsh, f.n, f.T, f.I0, f.Jph, f.S, rc.q, rc.k};
  for (double value : values)
    if (!std::isfinite(value)) return false;
  if (!ScanCanAdvance(f.I)) return false;  // the reference scan would never end
  if (!(f.Rs >= 0 && f.Rsh > 0 && rc.q > 0 && rc.k > 0)) return false;
  if (std::fabs(f.V) > 0x1p1000) return false;  // keeps V - Rs * I far from -DBL_MAX
  // The divisor of ExpArg, as the step forms it: zero traps at step 0.
  const ext divisor = ExpArgDivisor(f, rc);
  if (divisor == 0) return false;
  // Id falls as I rises when I0 has the sign of the divisor; with Rs = 0 nothing depends on I.
  return f.Rs == 0 || (divisor > 0 ? f.I0 >= 0 : f.I0 <= 0);
}

}  // namespace

ScanResult FastScanner::Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  if (!(f.I < kCurrentBound)) {
    lastPath_ = ScanPath::kNoStep;
    return {false, 0.0};
  }
  const StepConstants& constants = state_.constants.For(f, rc);
  if (!FastScanApplies(f, rc)) {
    lastPath_ = ScanPath::kExhaustive;
    return ScanBeyondMonotone(f, constants, events, false, state_);
  }
  lastPath_ = ScanPath::kFast;
  FastScan scan(f, constants, events, state_, lastPath_);
  return scan.Run();
}

}  // namespace velkid
