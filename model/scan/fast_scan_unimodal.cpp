#include "model/scan/fast_scan_unimodal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/scan/fast_scan_probe.h"
#include "model/scan/scan_bound.h"

namespace velkid {
namespace {

constexpr ext kInfinity = Extended::Infinity();
// Stretches of at most this many steps are probed step by step.
constexpr std::int64_t kLeafSteps = 8;
// Id and ZModel stay at most this large where no store overflows (the largest double, less a
// margin for the last rounding).
const ext kStoreLimit = static_cast<ext>(std::numeric_limits<double>::max()) * (1 - 0x1p-40);

// ln |x| of a finite non-zero x, within 2^-51 |ln |x|| + 2^-51: its binary exponent in whole and
// its significand in [1, 2) through the double logarithm. NaN for values the double routine cannot
// take this way (zero, infinity, NaN, an extended denormal); the callers then know nothing.
double LogAbs(ext x) {
  if (!x.IsFinite() || x.IsZero() || (x.SignExponent() & 0x7FFF) == 0) return NAN;
  const double significand = Extended::FromBits(0x3FFF, x.Significand()).ToDouble();
  return std::log(significand) + BinaryExponent(x) * std::numbers::ln2;
}

// ln(1 + x) for x >= 0, within 2^-51 of its size plus 2^-1000.
double Log1pOfNonNegative(ext x) {
  // Beyond 2^1000, ln(1 + x) and ln x differ by less than 2^-1000.
  if (x > 0x1p1000) return LogAbs(x);
  return std::log1p(x.ToDouble());
}

// An upper bound on e^x - 1 for x >= 0 (infinity for x beyond 2800): the double routines at an
// argument rounded up, with their results raised by a margin for their own error.
ext Expm1Above(ext x) {
  const double up = (x * (1 + 0x1p-50)).ToDouble();  // at or above x
  if (!(up <= 2800)) return kInfinity;
  if (up <= 700) return static_cast<ext>(std::expm1(up)) * (1 + 0x1p-48);
  // e^x = (e^(x/4))^4, each factor finite in a double and their product in the extended range.
  const ext quarter = std::exp(up / 4);
  const ext half = quarter * quarter;
  return half * half * (1 + 0x1p-46);
}

class Search {
 public:
  Search(const CellFields& f, const StepConstants& constants, ScanSequence& sequence,
         std::int64_t probeLimit)
      : f_(f),
        rc_(constants.Run()),
        sequence_(sequence),
        prober_(f, constants, sequence),
        probeLimit_(probeLimit) {}

  ScanEnd Locate();

 private:
  struct OutOfProbes {};
  struct Contradiction {};

  // A probe inside a stretch shown free of traps and reports: one that traps or reports
  // contradicts what the search rests on, and the scan is left undecided.
  static const StepProbe& Clean(const StepProbe& probe) {
    if (probe.trapped || probe.reported) throw Contradiction{};
    return probe;
  }

  const StepProbe& At(std::int64_t j);
  template <typename Holds>
  std::int64_t FirstWhere(std::int64_t from, std::int64_t end, Holds holds) {
    return velkid::FirstWhere(
               from, end, [this](std::int64_t j) { return At(j); }, holds)
        .j;
  }
  ext NoiseBound(const StepProbe& a, const StepProbe& b, bool* straight) const;
  bool StoresStayFinite(const StepProbe& a, const StepProbe& b) const;
  bool OutsideTheBand(const StepProbe& a, const StepProbe& b) const;
  void PlaceExtremum();
  std::int64_t FirstPast(ext current, bool orEqual, std::int64_t lo, std::int64_t hi);
  std::int64_t FirstInBand(std::int64_t a, std::int64_t b);
  ScanEnd BandOrTrap(std::int64_t from, std::int64_t to);
  ScanEnd End(ScanEnd::Kind kind, std::int64_t index) const { return {kind, index, probes_}; }

  const CellFields& f_;
  const RunConstants& rc_;
  ScanSequence& sequence_;
  StepProber prober_;
  std::unordered_map<std::int64_t, StepProbe> probed_;
  std::int64_t probeLimit_;
  std::int64_t probes_ = 0;
  ext c_ = 0;                   // q / (n k T), as the step divides by it
  ext sigma_ = 1;               // G = sigma * F
  ext fallsUpTo_ = -kInfinity;  // G falls on currents up to here, rises from risesFrom_ on
  ext risesFrom_ = -kInfinity;
};

const StepProbe& Search::At(std::int64_t j) {
  auto known = probed_.find(j);
  if (known != probed_.end()) return known->second;
  if (++probes_ > probeLimit_) throw OutOfProbes{};
  return probed_.emplace(j, prober_.Probe(j)).first->second;
}

// A bound on |d - F(I)| for every step between the probes a and b (neither trapped nor reported),
// or, where `straight` is set, on the distance of d from a straight line rising with I.
//
// The magnitudes come from the ends: I, Vj and ExpArg are monotone along the scan, e is up to the
// exp error, |e - 1| |I0| is |Id| up to its rounding, and Vj / Rsh follows Vj. The errors, each
// against the exact value at the step's current:
//   Vj:     Rs * I and V - Rs * I rounded to 64 bits, the result to 53:  2^-62 Rs|I| + 2^-52 |Vj|
//   ExpArg: q * Vj, the quotient (64 bits) and the store (53), plus c times the error of Vj
//   e:      e^x relative error of the exp routine (faithful at 64 bits, below 2^-63; taken as
//           2^-61), and
//           e^(error of ExpArg) - 1 (at most 1.01 times that error once it is below 2^-20)
//   Id:     e - 1 to 64 bits, the product to 64 then 53 bits
//   ZModel: Id - Jph*S and Vj / Rsh to 64 bits, their sum to 64, the store to 53
//   d:      I - ZModel to 64, then 53 bits.
// The margins (2^-62 for a 64-bit rounding, 2^-52 for one to 53 bits, the final factor) cover the
// roundings of the bound's own extended arithmetic (and of the double expm1 it takes).
ext Search::NoiseBound(const StepProbe& a, const StepProbe& b, bool* straight) const {
  const ext I0 = Abs(static_cast<ext>(f_.I0));
  const ext Imax = std::max(Abs(static_cast<ext>(a.I)), Abs(static_cast<ext>(b.I)));
  const ext Vjmax = std::max(Abs(static_cast<ext>(a.Vj)), Abs(static_cast<ext>(b.Vj)));
  const ext Idmax = std::max(Abs(static_cast<ext>(a.Id)), Abs(static_cast<ext>(b.Id)));
  const ext cAbs = Abs(c_);
  const ext emax = I0 > 0 ? Idmax / I0 * (1 + 0x1p-40) + 1 : 1;
  const ext ExpArgMax = cAbs * Vjmax * (1 + 0x1p-40);

  const ext dVj = 0x1p-62 * static_cast<ext>(f_.Rs) * Imax + 0x1p-52 * Vjmax;
  const ext dExpArg = 0x1p-51 * ExpArgMax + cAbs * dVj * (1 + 0x1p-40);
  // The largest ExpArg of the stretch (at one of its ends). Far below the underflow argument the
  // routine gives 0 at every step, and where every ExpArg is below 2^-66 in size exactly 1: Id is
  // then the same at every step (-I0 or 0), and d follows the straight line with Id fixed at it,
  // which rises with I.
  const ext ExpArgHigh = std::max(c_ * a.Vj, c_ * b.Vj);
  *straight = ExpArgHigh + 0x1p-50 * Abs(ExpArgHigh) + dExpArg < -740 ||
              ExpArgMax * (1 + 0x1p-50) < 0x1p-66;
  ext dId = 0, em1max = emax - 1;
  if (!*straight) {
    // Near e = 1 the error is also at most |e - 1| of the routine (its larger value at the ends,
    // plus its last-bit error in between) plus that of the exact value.
    const ext nearOne =
        (emax - 1) + Expm1Above(ExpArgMax * (1 + 0x1p-50) + dExpArg) + 0x1p-61 * emax;
    const ext de = dExpArg <= 0x1p-20
                       ? std::min(emax * (1.02 * dExpArg + 0x1p-61) + 0x1p-1000, nearOne)
                       : nearOne;
    if (!de.IsFinite()) return kInfinity;
    // |e - 1| and |Id| are at most their larger values at the ends, up to the exp error.
    em1max = emax - 1 + de;
    dId = I0 * (de + 0x1p-62 * em1max) + 0x1p-52 * I0 * em1max * (1 + 0x1p-40);
  }
  const ext JphS = Abs(static_cast<ext>(f_.Jph) * f_.S);
  const ext Pmax = I0 * em1max * (1 + 0x1p-40) + JphS * (1 + 0x1p-60);
  const ext Qmax = Vjmax / f_.Rsh * (1 + 0x1p-60);
  const ext dZ = dId + 0x1p-62 * Pmax + dVj / f_.Rsh * (1 + 0x1p-60) + 0x1p-62 * Qmax +
                 0x1p-51 * (Pmax + Qmax);
  const ext dd = dZ + 0x1p-52 * (Imax + Pmax + Qmax);
  return dd * (1 + 0x1p-30);
}

// True when every d between the probes a and b (neither trapped nor reported) lies on one side of
// the band, shown without F: I, Vj and Id are monotone along the scan (Id up to the exp error), and
// every later operation of the step is a rounded monotone function of them. So d at any step lies
// between the values the step's own operations give for the smallest I with the largest Id and
// Vj / Rsh, and for the largest I with the smallest ones. Strong where one term dominates, as far
// from the extremum; F's bound (NoiseBound) serves near it.
bool Search::OutsideTheBand(const StepProbe& a, const StepProbe& b) const {
  const ext I0 = Abs(static_cast<ext>(f_.I0));
  const ext IdHigh = std::max<ext>(a.Id, b.Id), IdLow = std::min<ext>(a.Id, b.Id);
  // Id moves with e, so the largest Id belongs to one end's e and the smallest to the other's;
  // between them Id can pass either by the exp error (below 2^-63 e at each step, so 2^-62 e
  // between two steps, e <= |Id| / |I0| + 1) and then by one unit in the last place of its store,
  // plus the roundings of this bound's own arithmetic.
  auto margin = [&](ext Id) { return Abs(Id) * 0x1p-50 + (Abs(Id) + I0) * 0x1p-58; };
  const ext JphS = static_cast<ext>(f_.Jph) * f_.S;
  auto ZModel = [&](ext Id, double Vj) {
    return static_cast<double>((Id - JphS) + static_cast<ext>(Vj) / f_.Rsh);
  };
  const double ZHigh = ZModel(IdHigh + margin(IdHigh), std::max(a.Vj, b.Vj));
  const double ZLow = ZModel(IdLow - margin(IdLow), std::min(a.Vj, b.Vj));
  const double dLow = static_cast<double>(static_cast<ext>(a.I) - ZHigh);
  const double dHigh = static_cast<double>(static_cast<ext>(b.I) - ZLow);
  return dLow > kScanTolerance || dHigh < -kScanTolerance;
}

// No store between the probes a and b (neither trapped nor reported) can overflow: Vj and ExpArg
// lie between their values at the ends, |Id| below |I0| (|e - 1| at the ends, plus the exp error),
// and ZModel below the sum of the bounds of its terms.
bool Search::StoresStayFinite(const StepProbe& a, const StepProbe& b) const {
  const ext I0 = Abs(static_cast<ext>(f_.I0));
  const ext Idmax =
      std::max(Abs(static_cast<ext>(a.Id)), Abs(static_cast<ext>(b.Id))) * (1 + 0x1p-40) +
      I0 * 0x1p-50;
  const ext Vjmax = std::max(Abs(static_cast<ext>(a.Vj)), Abs(static_cast<ext>(b.Vj)));
  const ext Zmax =
      Idmax + Abs(static_cast<ext>(f_.Jph) * f_.S) * (1 + 0x1p-60) + Vjmax / f_.Rsh * (1 + 0x1p-60);
  return Idmax <= kStoreLimit && Zmax + Abs(static_cast<ext>(f_.I)) + 1 <= kStoreLimit;
}

// Where G falls and where it rises. A current more than `margin` below the computed extremum is
// on the falling side; the margin covers the errors of the logarithms (double, a few units of
// 2^-53 of each) and of the quotients (extended, a few units of 2^-64 of the terms).
void Search::PlaceExtremum() {
  const ext I0 = static_cast<ext>(f_.I0);
  const ext Rs = static_cast<ext>(f_.Rs);
  if (!(Rs > 0) || I0 == 0 || (c_ > 0) == (I0 > 0)) {
    sigma_ = 1;  // F rises: 1 + Rs / Rsh + c I0 Rs e > 0
    fallsUpTo_ = risesFrom_ = -kInfinity;
    return;
  }
  sigma_ = I0 < 0 ? 1 : -1;
  const double lnC = LogAbs(c_), lnI0 = LogAbs(I0), lnRs = LogAbs(Rs);
  const ext lnA = static_cast<ext>(lnC) + lnI0 + lnRs;
  const ext lnB = Log1pOfNonNegative(Rs / f_.Rsh);
  const ext L = (lnB - lnA) / c_;  // V - Rs I* = L
  const ext V = static_cast<ext>(f_.V);
  const ext Istar = (V - L) / Rs;
  // The logarithms err by up to 2^-51 of their sizes each (which may cancel in lnA), the
  // extended quotients by a few units of 2^-64.
  const ext logSizes = Abs(static_cast<ext>(lnC)) + Abs(static_cast<ext>(lnI0)) +
                       Abs(static_cast<ext>(lnRs)) + Abs(lnB) + 4;
  const ext margin = 0x1p-40 * ((Abs(V) + Abs(L) + logSizes / Abs(c_)) / Rs + Abs(Istar));
  if (Istar.IsFinite() && margin.IsFinite()) {
    fallsUpTo_ = Istar - margin;
    risesFrom_ = Istar + margin;
  } else {  // nothing known: no stretch is ruled out from below
    fallsUpTo_ = -kInfinity;
    risesFrom_ = kInfinity;
  }
}

// The first step of [lo, hi] whose current is above `current` (at or above it when `orEqual`), or
// hi + 1; by the closed form of the currents, without probing.
std::int64_t Search::FirstPast(ext current, bool orEqual, std::int64_t lo, std::int64_t hi) {
  std::int64_t below = lo - 1, above = hi + 1;
  while (above - below > 1) {
    const std::int64_t j = below + (above - below) / 2;
    const ext at = sequence_.Current(j);
    (at > current || (orEqual && at == current) ? above : below) = j;
  }
  return above;
}

// The first step of [a, b] in the band, or -1. No store in [a, b] traps or reports.
//
// Stretches are taken left to right; one that cannot be ruled out is split: at the edges of the
// extremum's margin (after which each part is on one side of it), else where the line through its
// end values meets the edge of the band it approaches (the parts beside the three steps there are
// then ruled out at once on a smooth G), else in halves (always after an interpolated split, so
// that a curved G cannot slow the search below bisection).
std::int64_t Search::FirstInBand(std::int64_t a, std::int64_t b) {
  struct Stretch {
    std::int64_t lo, hi;
    bool bisect;
  };
  std::vector<Stretch> stretches{{a, b, false}};
  while (!stretches.empty()) {
    const Stretch stretch = stretches.back();
    const std::int64_t lo = stretch.lo, hi = stretch.hi;
    stretches.pop_back();
    if (hi - lo < kLeafSteps) {
      for (std::int64_t j = lo; j <= hi; ++j)
        if (Clean(At(j)).found) return j;
      continue;
    }
    const StepProbe pa = Clean(At(lo));
    if (pa.found) return lo;  // every step before it was ruled out or probed
    const StepProbe pb = Clean(At(hi));
    if (OutsideTheBand(pa, pb)) continue;
    bool straight;
    const ext noise = NoiseBound(pa, pb, &straight);
    const ext ga = sigma_ * pa.d, gb = sigma_ * pb.d;
    const ext tolerance = kScanTolerance;
    // G between the ends is at most the larger end value: every d below the band.
    if (std::max(ga, gb) + 2 * noise < -tolerance) continue;
    // On one side of the extremum G is at least its value at the nearer end: every d above it.
    const bool falling = straight ? sigma_ < 0 : pb.I <= fallsUpTo_;
    const bool rising = straight ? sigma_ > 0 : pa.I >= risesFrom_;
    if (falling && gb - 2 * noise > tolerance) continue;
    if (rising && ga - 2 * noise > tolerance) continue;

    if (!falling && !rising) {
      const std::int64_t lastFalling = FirstPast(fallsUpTo_, false, lo, hi) - 1;
      const std::int64_t firstRising = FirstPast(risesFrom_, true, lo, hi);
      if (lastFalling >= lo || firstRising <= hi) {
        if (firstRising <= hi) stretches.push_back({firstRising, hi, false});
        if (lastFalling + 1 <= firstRising - 1)
          stretches.push_back({lastFalling + 1, firstRising - 1, false});
        if (lastFalling >= lo) stretches.push_back({lo, lastFalling, false});
        continue;
      }
    }
    // Where G rises or falls by orders of magnitude over the stretch (e grows by a large factor),
    // the line through its ends meets the band right beside the near end, and the three steps
    // there would be probed at every level: such a stretch is halved instead.
    if (!stretch.bisect && ga.IsFinite() && gb.IsFinite() &&
        Abs(gb - ga) <= 1e3 * (Abs(ga) + tolerance)) {
      const ext edge = ga > tolerance && gb < ga ? tolerance : -tolerance;
      if ((edge > 0 && gb < edge) || (edge < 0 && ga < edge && gb > edge)) {
        const ext at = FromInt64(lo) + Ceil((edge - ga) / (gb - ga) * FromInt64(hi - lo));
        const std::int64_t j =
            TruncateToInt64(std::clamp(at, FromInt64(lo + 2), FromInt64(hi - 2)));
        stretches.push_back({j + 2, hi, true});
        stretches.push_back({j - 1, j + 1, true});
        stretches.push_back({lo, j - 2, true});
        continue;
      }
    }
    // A stretch above the band on one side of the extremum whose far end is too large for the
    // noise bound (e grows by e^(|c| Rs) per ampere): cut off the part near the other end over
    // which ExpArg changes by at most 16.
    std::int64_t mid = lo + (hi - lo) / 2;
    const ext reach = 16 / (Abs(c_) * static_cast<ext>(f_.Rs));
    if (rising && ga > tolerance && pb.I - pa.I > 2 * reach)
      mid = std::clamp(FirstPast(pa.I + reach, false, lo, hi) - 1, lo + 1, hi - 1);
    if (falling && gb > tolerance && pb.I - pa.I > 2 * reach)
      mid = std::clamp(FirstPast(pb.I - reach, true, lo, hi) - 1, lo + 1, hi - 1);
    stretches.push_back({mid + 1, hi, false});
    stretches.push_back({lo, mid, false});
  }
  return -1;
}

// The first step in [from, to) in the band; failing that, the step `to` (a trap, or the end of
// the scan when to is the end index). No step in [from, to) may report or trap.
ScanEnd Search::BandOrTrap(std::int64_t from, std::int64_t to) {
  if (from < to) {
    const StepProbe& first = At(from);
    const StepProbe& last = At(to - 1);
    if (first.trapped || first.reported || last.trapped || last.reported ||
        !StoresStayFinite(first, last))
      return End(ScanEnd::Kind::kUndecided, 0);
    const std::int64_t j = FirstInBand(from, to - 1);
    if (j >= 0) return End(ScanEnd::Kind::kFound, j);
  }
  if (!sequence_.Scans(to)) return End(ScanEnd::Kind::kNoPoint, to);
  return End(ScanEnd::Kind::kTrap, to);
}

ScanEnd Search::Locate() {
  const double values[] = {f_.V,  f_.I,   f_.Rs, f_.Rsh, f_.n, f_.T,
                           f_.I0, f_.Jph, f_.S,  rc_.q,  rc_.k};
  for (double value : values)
    if (!std::isfinite(value)) return End(ScanEnd::Kind::kUndecided, 0);
  if (!(f_.Rs >= 0 && f_.Rsh > 0 && rc_.q > 0 && rc_.k > 0))
    return End(ScanEnd::Kind::kUndecided, 0);
  const ext divisor = (static_cast<ext>(f_.n) * rc_.k) * f_.T;
  if (divisor == 0) return End(ScanEnd::Kind::kUndecided, 0);
  c_ = static_cast<ext>(rc_.q) / divisor;
  PlaceExtremum();
  try {
    const std::int64_t end = sequence_.EndIndex();
    const StepProbe& first = At(0);
    if (first.trapped || first.found) return End(ScanEnd::Kind::kUndecided, 0);
    if (c_ > 0) {
      // ExpArg falls: reports on a first run of steps, then possibly steps where a finite e
      // overflows Id (they begin right after the reports), the band, and traps on a final run
      // (ExpArg or ZModel beyond the double range); a trap in between shows in BandOrTrap's check.
      std::int64_t from = 1;
      if (first.reported) {
        bool trappedAmongReports = false;
        from = FirstWhere(1, end, [&](const StepProbe& p) {
          trappedAmongReports |= p.trapped && p.reported;
          return !p.reported;
        });
        if (trappedAmongReports) return End(ScanEnd::Kind::kUndecided, 0);
        if (from == end) return End(ScanEnd::Kind::kNoPoint, end);
        if (At(from).trapped) return End(ScanEnd::Kind::kTrap, from);
      }
      const std::int64_t trap = FirstWhere(from, end, [](const StepProbe& p) { return p.trapped; });
      return BandOrTrap(from, trap);
    }
    // ExpArg rises: the band comes first; then steps where a finite e overflows Id, the reports
    // (d infinite) and, among or after them, traps (Id = infinity * 0, ExpArg beyond the double
    // range) on a final run.
    if (first.reported) {
      const std::int64_t trap = FirstWhere(1, end, [](const StepProbe& p) { return p.trapped; });
      return End(sequence_.Scans(trap) ? ScanEnd::Kind::kTrap : ScanEnd::Kind::kNoPoint, trap);
    }
    const std::int64_t marked =
        FirstWhere(1, end, [](const StepProbe& p) { return p.trapped || p.reported; });
    ScanEnd band = BandOrTrap(1, marked);
    if (band.kind != ScanEnd::Kind::kTrap || At(marked).trapped) return band;
    const std::int64_t trap =
        FirstWhere(marked + 1, end, [](const StepProbe& p) { return p.trapped; });
    return End(sequence_.Scans(trap) ? ScanEnd::Kind::kTrap : ScanEnd::Kind::kNoPoint, trap);
  } catch (const OutOfProbes&) {
    return End(ScanEnd::Kind::kUndecided, 0);
  } catch (const Contradiction&) {
    return End(ScanEnd::Kind::kUndecided, 0);
  }
}

// The real step at index j of the scan: its stores and its report reach the command.
StepResult RealStep(CellFields& f, const StepConstants& constants, SweepEvents& events,
                    ScanSequence& sequence, std::int64_t j) {
  f.I = sequence.Current(j);
  return ScanStep(f, constants, events);
}

}  // namespace

ScanEnd LocateScanEnd(const CellFields& f, const StepConstants& constants, ScanSequence& sequence,
                      std::int64_t probeLimit) {
  const FlagsApart apart;  // the flags of the bounds' own arithmetic stay inside
  Search search(f, constants, sequence, probeLimit);
  return search.Locate();
}

ScanResult ScanBeyondMonotone(CellFields& f, const StepConstants& constants, SweepEvents& events,
                              bool firstStepDone, ScanState& state) {
  if (!(f.I < kCurrentBound)) return {false, 0.0};
  if (!firstStepDone) {
    const StepResult first = ScanStep(f, constants, events);
    if (first.found) return {true, first.ZModel};
  }
  if (std::isfinite(f.I) && ScanCanAdvance(f.I)) {
    ScanSequence& sequence = state.sequences.From(f.I);
    const ScanEnd end = LocateScanEnd(f, constants, sequence, state.probeLimit);
    // The real steps where the exhaustive scan ends: the step before the end (its stores stay
    // when the last step traps before storing, and it shows a report of a final run), then the
    // last step. The stores and reports of the steps before are overwritten or were shown.
    switch (end.kind) {
      case ScanEnd::Kind::kFound: {
        const StepResult step = RealStep(f, constants, events, sequence, end.index);
        if (!step.found) throw std::logic_error("the probe of a found step did not repeat");
        return {true, step.ZModel};
      }
      case ScanEnd::Kind::kTrap:
        if (end.index >= 2) RealStep(f, constants, events, sequence, end.index - 1);
        RealStep(f, constants, events, sequence, end.index);
        throw std::logic_error("the probe of a trapping step did not repeat");
      case ScanEnd::Kind::kNoPoint:
        if (end.index >= 2) RealStep(f, constants, events, sequence, end.index - 1);
        f.I = sequence.Current(end.index);
        return {false, 0.0};
      case ScanEnd::Kind::kUndecided:
        break;
    }
  }
  f.I = NextScanCurrent(f.I);
  return state.budget.ScanExhaustively(f, constants, events);
}

}  // namespace velkid
