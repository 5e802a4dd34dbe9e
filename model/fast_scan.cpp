#include "model/fast_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace velkid {
namespace {

// ---------------------------------------------------------------------------------------------
// The sequence of scanned currents.
//
// From I(1) on every scanned current is a whole multiple of 2^-80 A: a current of size at least
// 2^-28 A is a double with a unit in the last place of at least 2^-80 A, 1e-08 A is an odd
// multiple of 2^-78 A, and a current below 2^-28 A in size puts the sum 1e-08 + I between 2^-28
// and 2^-26 A, where doubles are again multiples of 2^-80 A. A scan that can advance starts at
// most 2^27 A below zero, so the currents fit in 108-bit integers of that unit, and one step is
// integer rounding: the sum to 64 significant bits, then to 53, both to nearest with ties to even.
// ---------------------------------------------------------------------------------------------

using Units = __int128;
using UnsignedUnits = unsigned __int128;

constexpr int kUnitExponent = -80;
constexpr Units kStepUnits = static_cast<Units>(kScanStep * 0x1p80);       // exact: 1e-08 A
constexpr Units kBoundUnits = static_cast<Units>(kCurrentBound * 0x1p80);  // exact: 0.01 A
static_assert(kStepUnits == 12089258196146292, "1e-08 is 3022314549036573 * 2^-78");

// current * 2^80 rounded up to a whole number of units (exact for a current of the sequence).
// |current| must be below 2^27 A.
Units CeilUnits(double current) {
  int exponent;
  const double fraction = std::frexp(current, &exponent);  // current = fraction * 2^exponent
  const auto significand = static_cast<std::int64_t>(std::ldexp(fraction, 53));  // exact
  const int shift = exponent - 53 - kUnitExponent;  // current = significand * 2^(shift - 80)
  if (shift >= 0) return static_cast<Units>(significand) << shift;
  if (shift <= -64) return current > 0 ? 1 : 0;
  // Arithmetic shift rounds toward minus infinity; add what was cut off to round up.
  // The mask of the cut-off bits is unsigned: for a shift of 63, 2^63 - 1 overflows int64_t.
  const std::int64_t whole = significand >> -shift;
  const std::uint64_t cut = static_cast<std::uint64_t>(significand) & ((UINT64_C(1) << -shift) - 1);
  return whole + (cut != 0 ? 1 : 0);
}

double FromUnits(Units units) {
  // Exact: a current of the sequence has at most 53 significant bits and is far above 2^-1022.
  return static_cast<double>(units) * 0x1p-80;
}

int BitLength(UnsignedUnits a) {
  const auto high = static_cast<unsigned long long>(a >> 64);
  const auto low = static_cast<unsigned long long>(a);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// x rounded to `bits` significant bits, to nearest, ties to even.
Units RoundToBits(Units x, int bits) {
  if (x == 0) return 0;
  const bool negative = x < 0;
  UnsignedUnits a = negative ? -static_cast<UnsignedUnits>(x) : static_cast<UnsignedUnits>(x);
  const int length = BitLength(a);
  if (length <= bits) return x;
  const int shift = length - bits;
  UnsignedUnits kept = a >> shift;
  const UnsignedUnits rest = a & ((static_cast<UnsignedUnits>(1) << shift) - 1);
  const UnsignedUnits half = static_cast<UnsignedUnits>(1) << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  a = kept << shift;
  return negative ? -static_cast<Units>(a) : static_cast<Units>(a);
}

// One scan step on the current in units: 1e-08 + I, rounded to 64 bits, then to double.
Units NextUnits(Units current) { return RoundToBits(RoundToBits(current + kStepUnits, 64), 53); }

// ---------------------------------------------------------------------------------------------
// Probing a step: the real scan step on a copy of the fields, with its report only noted and a
// trapping store caught, so that nothing of it reaches the command.
// ---------------------------------------------------------------------------------------------

// Notes whether a step reported an exp overflow, passing the report on when there is a receiver.
class NoteReports : public SweepEvents {
 public:
  explicit NoteReports(SweepEvents* receiver = nullptr) : receiver_(receiver) {}
  void ExpOverflow() override {
    reported = true;
    if (receiver_ != nullptr) receiver_->ExpOverflow();
  }
  void FoundPoint() override {}
  bool reported = false;

 private:
  SweepEvents* receiver_;
};

struct StepOutcome {
  bool trapped = false;   // a store of the step trapped
  bool reported = false;  // exp met the overflow threshold
  double d = 0.0;         // I - ZModel as the step stores it (when it did not trap)

  bool InBand() const { return !trapped && std::fabs(d) <= kScanTolerance; }
  // The step traps or its mismatch has come up to the lower edge of the tolerance band.
  bool Reached() const { return trapped || d >= -kScanTolerance; }
};

// The scan of one voltage: its currents, a scratch copy of the fields for probing, and the
// search state.
class FastScan {
 public:
  FastScan(CellFields& f, const RunConstants& rc, SweepEvents& events, ScanSequence& sequence)
      : f_(f),
        rc_(rc),
        events_(events),
        sequence_(sequence),
        scratch_(f),
        reportsCanFollow_(f.Rs != 0 && (static_cast<ext>(f.n) * rc.k) * f.T < 0) {}

  ScanResult Run();

 private:
  StepOutcome Probe(std::int64_t j) {
    scratch_.I = sequence_.Current(j);
    NoteReports reports;
    StepOutcome outcome;
    double ZModel = 0.0;
    try {
      StepResult step = ScanStep(scratch_, rc_, reports);
      ZModel = step.ZModel;
      outcome.d = Store(static_cast<ext>(scratch_.I) - step.ZModel);
    } catch (const Error&) {
      outcome.trapped = true;  // the environment was reinstalled with clean flags
    }
    outcome.reported = reports.reported;
    if (!outcome.trapped)
      probed_[probedCount_++ % probed_.size()] = {j, outcome.reported, scratch_.Vj, scratch_.Id,
                                                  ZModel};
    return outcome;
  }
  bool Replay(std::int64_t j, double* ZModel = nullptr);
  ScanResult ContinueExhaustively();
  double EstimateReach() const;
  std::int64_t FirstReached(double d0);
  template <typename Predicate>
  std::int64_t FirstWhere(std::int64_t from, Predicate holds);
  std::int64_t FirstTrap(std::int64_t from);
  ScanResult Finish(std::int64_t terminal, bool inBand);

  CellFields& f_;
  const RunConstants& rc_;
  SweepEvents& events_;
  ScanSequence& sequence_;
  CellFields scratch_;
  StepOutcome atReached_;  // outcome of the step FirstReached returned (when it is scanned)
  StepOutcome atFound_;    // outcome of the step FirstWhere returned (when it is scanned)
  bool reportsCanFollow_;  // ExpArg rises along the scan: its reports form a final run
  // The latest probes that did not trap, with what they stored: the real step at one of them
  // would store the same (the same computation on the same values).
  struct Probed {
    std::int64_t j;
    bool reported;
    double Vj, Id, ZModel;
  };
  std::array<Probed, 4> probed_;  // the first min(probedCount_, 4) entries are in use
  std::size_t probedCount_ = 0;
};

// After the real step 0: the rest of the scan the reference way.
ScanResult FastScan::ContinueExhaustively() {
  f_.I = Store(static_cast<ext>(kScanStep) + f_.I);
  return ScanExhaustive(f_, rc_, events_);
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
  double a = f_.I, b = kCurrentBound;
  double ga = mismatch(a, slope), gb = mismatch(b, slope);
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
// below the band; EndIndex() when none is. d never decreases (up to the window handled by the
// caller), and the traps left after step 0 and after the reports at the start (see FirstTrap)
// form a final run of steps, as do the reports of a rising ExpArg (d = +infinity there), so
// the predicate is false and then true. The first probe is the model's estimate, then strides
// doubling away from it until the first reached step is bracketed; then interpolation within the
// bracket, each time also trying the neighbour on the other side, alternating with bisection.
std::int64_t FastScan::FirstReached(double d0) {
  std::int64_t lo = 0;
  ext dLo = d0;
  std::int64_t hi = -1;
  ext dHi = 0;
  bool hiTrapped = false;
  auto noteReached = [&](std::int64_t j, const StepOutcome& outcome) {
    hi = j, dHi = outcome.d, hiTrapped = outcome.trapped, atReached_ = outcome;
  };

  const std::int64_t last = [&] {
    const double estimate = EstimateReach();
    return std::isnan(estimate) ? std::int64_t{1} : sequence_.FirstIndexAtOrAbove(estimate);
  }();
  std::int64_t guess = std::max<std::int64_t>(last, 1);
  if (!sequence_.Scans(guess)) guess = sequence_.EndIndex() - 1;
  StepOutcome outcome = Probe(guess);
  if (outcome.Reached()) {
    noteReached(guess, outcome);
    // Down from the estimate until a step below the band.
    for (std::int64_t stride = 1; hi - 1 > lo; stride *= 2) {
      const std::int64_t j = std::max(hi - stride, lo + 1);
      StepOutcome below = Probe(j);
      if (!below.Reached()) {
        lo = j, dLo = below.d;
        break;
      }
      noteReached(j, below);
    }
  } else {
    lo = guess, dLo = outcome.d;
    // Up from the estimate until a reached step or the end.
    for (std::int64_t stride = 1;; stride = std::min<std::int64_t>(stride * 2, INT64_C(1) << 60)) {
      std::int64_t j = lo + stride;
      if (!sequence_.Scans(j)) j = sequence_.EndIndex() - 1;
      if (j <= lo) return sequence_.EndIndex();  // lo is the last scanned step
      StepOutcome above = Probe(j);
      if (above.Reached()) {
        noteReached(j, above);
        break;
      }
      lo = j, dLo = above.d;
    }
  }

  bool bisect = false;
  while (hi - lo > 1) {
    std::int64_t j = lo + (hi - lo) / 2;
    const bool interpolate = !bisect && !hiTrapped && dLo.IsFinite() && dHi.IsFinite() && dHi > dLo;
    if (interpolate) {
      const ext fraction = (static_cast<ext>(-kScanTolerance) - dLo) / (dHi - dLo);
      const ext at =
          Ceil(static_cast<ext>(static_cast<double>(lo)) + fraction * static_cast<double>(hi - lo));
      j = TruncateToInt64(std::clamp(at, static_cast<ext>(static_cast<double>(lo + 1)),
                                     static_cast<ext>(static_cast<double>(hi - 1))));
    }
    StepOutcome probe = Probe(j);
    if (probe.Reached()) {
      noteReached(j, probe);
      if (interpolate && hi - 1 > lo) {
        StepOutcome below = Probe(hi - 1);
        if (!below.Reached()) return hi;
        noteReached(hi - 1, below);
      }
    } else {
      lo = j, dLo = probe.d;
      if (interpolate && lo + 1 < hi) {
        StepOutcome above = Probe(lo + 1);
        if (above.Reached()) {
          noteReached(lo + 1, above);
          return hi;
        }
        lo = lo + 1, dLo = above.d;
      }
    }
    bisect = interpolate;
  }
  return hi;
}

// The first step in [from, EndIndex()) where a property holds that, once it holds, holds up to
// the end of the scan; EndIndex() when it holds nowhere there. The outcome of the step returned
// is left in atFound_.
template <typename Predicate>
std::int64_t FastScan::FirstWhere(std::int64_t from, Predicate holds) {
  const std::int64_t end = sequence_.EndIndex();
  if (from >= end) return end;
  atFound_ = Probe(end - 1);
  if (!holds(atFound_)) return end;
  std::int64_t lo = from - 1, hi = end - 1;  // lo: before the range or not holding
  while (hi - lo > 1) {
    const std::int64_t j = lo + (hi - lo) / 2;
    StepOutcome outcome = Probe(j);
    if (holds(outcome))
      hi = j, atFound_ = outcome;
    else
      lo = j;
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
std::int64_t FastScan::FirstTrap(std::int64_t from) {
  if (!reportsCanFollow_) return FirstWhere(from, [](const StepOutcome& o) { return o.trapped; });
  const std::int64_t marked =
      FirstWhere(from, [](const StepOutcome& o) { return o.trapped || o.reported; });
  if (!sequence_.Scans(marked) || atFound_.trapped) return marked;
  return FirstWhere(marked + 1, [](const StepOutcome& o) { return o.trapped; });
}

// Leaves the fields as the real step j would (its current, Vj, Id and report), from a probe of
// that step that did not trap; false when there is none.
bool FastScan::Replay(std::int64_t j, double* ZModel) {
  for (std::size_t i = 0; i < std::min(probedCount_, probed_.size()); ++i) {
    const Probed& p = probed_[i];
    if (p.j != j) continue;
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
    StepResult step = ScanStep(f_, rc_, events_);
    // A probe ran this very computation and did not find it; kept for completeness.
    if (step.found) return {true, step.ZModel};
  }
  f_.I = sequence_.Current(terminal);
  if (noPoint) return {false, 0.0};
  double ZModel;
  if (inBand && Replay(terminal, &ZModel)) return {true, ZModel};
  StepResult step = ScanStep(f_, rc_, events_);
  if (step.found) return {true, step.ZModel};
  return ContinueExhaustively();  // not reached: the probe of this step trapped or found it
}

ScanResult FastScan::Run() {
  // Step 0 runs for real: it shows the report and raises the errors that sit at the start of a
  // scan, and it gives the d from which the search sets out.
  NoteReports firstReports(&events_);
  const StepResult first = ScanStep(f_, rc_, firstReports);
  if (first.found) return {true, first.ZModel};
  const double d0 = Store(static_cast<ext>(f_.I) - first.ZModel);
  if (!sequence_.Scans(1)) return Finish(1, false);

  // Vj / Rsh must stay far from the double range, so that ZModel can overflow only where Id is
  // close to it, far from where exp is close to 1 (where its order is exact). Vj lies between its
  // value at step 0 and V - Rs * 0.01.
  const ext vjBound = Abs(static_cast<ext>(f_.Vj)) + Abs(static_cast<ext>(f_.V)) +
                      static_cast<ext>(f_.Rs) * kCurrentBound;
  if (!(vjBound / f_.Rsh <= 0x1p1000)) return ContinueExhaustively();

  // How far ZModel can rise from one step to a later one (W, in A). Every operation of a step is
  // monotone except exp, whose result may be off by a few units in its last place: two
  // arguments whose results come out in the wrong order lie within 2^-4 of 0 (with an error
  // below 16 units, consecutive doubles farther out differ by more than the error), where
  // e < 1.0646. There Id rises by at most 2^-55 |I0|, and the roundings of Id - Jph*S, of the sum
  // and of ZModel add one unit each at the size of a current near the band. A step whose
  // current lies more than W below (above) another one therefore has a d no larger (smaller).
  // (A bound, worked out in double precision: generous enough for its own roundings.)
  double W = 0;
  if (f_.Rs != 0 && f_.I0 != 0) {
    const double current = 2 * std::max(std::fabs(f_.I), kCurrentBound) + 1e-6;
    W = 0x1p-55 * std::fabs(f_.I0) +
        0x1p-62 * (0.07 * std::fabs(f_.I0) + std::fabs(f_.Jph * f_.S)) + 0x1p-51 * current;
  }
  // Steps within W of each other: a step is at least a third of 1e-08 A.
  const double windowSteps = std::floor(3 * W / kScanStep);
  if (!(windowSteps <= 4096)) return ContinueExhaustively();
  const auto window = static_cast<std::int64_t>(windowSteps);

  // Where ExpArg falls along the scan and step 0 reported, the reports go on up to some step r
  // (with d = -infinity, I0 > 0); a large I0 can overflow Id or ZModel with the finite e of the
  // steps right after them, in a run that begins at r if anywhere.
  if (!reportsCanFollow_ && firstReports.reported) {
    const std::int64_t r = FirstWhere(1, [](const StepOutcome& o) { return !o.reported; });
    if (sequence_.Scans(r) && atFound_.trapped) return Finish(r, false);
  }

  const std::int64_t reached = d0 > kScanTolerance ? 0 : FirstReached(d0);

  // An earlier step within the band would lie within W below the step before `reached`.
  for (std::int64_t j = std::max<std::int64_t>(1, reached - 1 - window); j <= reached - 2; ++j) {
    StepOutcome outcome = Probe(j);
    if (outcome.trapped || outcome.InBand()) return Finish(j, outcome.InBand());
  }
  if (!sequence_.Scans(reached)) return Finish(reached, false);
  if (reached > 0 && (atReached_.trapped || atReached_.InBand()))
    return Finish(reached, atReached_.InBand());
  // The step jumped over the band: only a step within W above it can still fall into it; after
  // that only a trap can end the scan early.
  std::int64_t j = reached + 1;
  for (; j <= reached + window && sequence_.Scans(j); ++j) {
    StepOutcome outcome = Probe(j);
    if (outcome.trapped || outcome.InBand()) return Finish(j, outcome.InBand());
  }
  return Finish(FirstTrap(std::max<std::int64_t>(j, 1)), false);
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
  const ext divisor = (static_cast<ext>(f.n) * rc.k) * f.T;
  if (divisor == 0) return false;
  // Id falls as I rises when I0 has the sign of the divisor; with Rs = 0 nothing depends on I.
  return f.Rs == 0 || (divisor > 0 ? f.I0 >= 0 : f.I0 <= 0);
}

// The sequences of the latest scan start: a sweep rescans from the same Istart at every voltage
// that finds no point.
ScanSequence& SequenceFrom(double Istart) {
  thread_local std::optional<ScanSequence> cached;
  if (!cached || std::signbit(cached->Istart()) != std::signbit(Istart) ||
      cached->Istart() != Istart)
    cached.emplace(Istart);
  return *cached;
}

}  // namespace

ScanSequence::ScanSequence(double Istart) : Istart_(Istart) {
  if (!(Istart < kCurrentBound)) {
    end_ = 0;
    runs_.push_back({0, 0, 0, 0});
    return;
  }
  if (!ScanCanAdvance(Istart))
    throw std::invalid_argument("a scan from this current never advances");
  nextIndex_ = 1;
  nextUnits_ = CeilUnits(static_cast<double>(static_cast<ext>(kScanStep) + Istart));
}

void ScanSequence::ExtendTo(std::int64_t j) {
  while (end_ < 0 && nextIndex_ <= j) {
    const Units start = nextUnits_;
    if (start >= kBoundUnits) {
      end_ = nextIndex_;
      runs_.push_back({nextIndex_, start, 0, 0});
      return;
    }
    const Units step = NextUnits(start) - start;
    std::int64_t count = 1;
    // The step stays the same while the unrounded sum stays in one binade and the current is a
    // whole number of its units there: both roundings then depend only on the parity of the
    // current in units of the double grid, and two equal steps in a row show that it does not
    // matter (an even step keeps the parity, an odd one alternates it).
    const Units sum = start + kStepUnits;
    if (sum != 0) {
      const int length =
          BitLength(sum < 0 ? -static_cast<UnsignedUnits>(sum) : static_cast<UnsignedUnits>(sum));
      const Units grid = length > 53 ? static_cast<Units>(1) << (length - 53) : 1;
      if (start % grid == 0) {
        // The last t with start + t * step + 1e-08 still in that binade.
        const Units room = sum > 0 ? (static_cast<Units>(1) << length) - 1 - sum
                                   : -sum - (static_cast<Units>(1) << (length - 1));
        const Units lastT = room / step;
        if (lastT >= 1 && NextUnits(start + step) - (start + step) == step)
          count = static_cast<std::int64_t>(lastT + 1);
      }
    }
    // The run ends where the currents reach 0.01.
    if (start + count * step >= kBoundUnits)
      count = static_cast<std::int64_t>((kBoundUnits - start + step - 1) / step);
    runs_.push_back({nextIndex_, start, step, count});
    nextIndex_ += count;
    nextUnits_ = start + count * step;
  }
}

const ScanSequence::Run& ScanSequence::RunOf(std::int64_t j) const {
  auto after =
      std::upper_bound(runs_.begin(), runs_.end(), j,
                       [](std::int64_t index, const Run& run) { return index < run.first; });
  return *(after - 1);
}

double ScanSequence::Current(std::int64_t j) {
  if (j == 0) return Istart_;
  ExtendTo(j);
  if (j < 0 || (end_ >= 0 && j > end_)) throw std::out_of_range("beyond the end of the scan");
  const Run& run = RunOf(j);
  return FromUnits(run.startUnits + static_cast<Units>(j - run.first) * run.stepUnits);
}

std::int64_t ScanSequence::EndIndex() {
  ExtendTo(INT64_MAX);
  return end_;
}

bool ScanSequence::Scans(std::int64_t j) {
  ExtendTo(j);
  return end_ < 0 || j < end_;
}

std::int64_t ScanSequence::FirstIndexAtOrAbove(double current) {
  if (!(current > Istart_)) return 0;
  if (current > kCurrentBound) return EndIndex();
  const Units units = CeilUnits(current);
  while (end_ < 0 && nextUnits_ < units) ExtendTo(nextIndex_);
  if (nextUnits_ < units) return end_;
  // The last run that starts below the current holds the answer (or its successor starts it).
  auto after = std::partition_point(runs_.begin(), runs_.end(),
                                    [&](const Run& run) { return run.startUnits < units; });
  if (after == runs_.begin()) return 1;  // I(1) is already at or above it
  const Run& run = *(after - 1);
  return run.first +
         static_cast<std::int64_t>((units - run.startUnits + run.stepUnits - 1) / run.stepUnits);
}

std::int64_t ScanSequence::IndexOf(double current) {
  const std::int64_t j = FirstIndexAtOrAbove(current);
  return Current(j) == current ? j : -1;
}

ScanResult ScanFast(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  if (!(f.I < kCurrentBound)) return {false, 0.0};  // no step at all
  if (!FastScanApplies(f, rc)) return ScanExhaustive(f, rc, events);
  FastScan scan(f, rc, events, SequenceFrom(f.I));
  return scan.Run();
}

}  // namespace velkid
