#include "model/scan/scan_sequence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "model/scan/run.h"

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

using Units = wide::Int128;

constexpr int kUnitExponent = -80;
// Both exact: 1e-08 A is 3022314549036573 * 2^-78 A, and 0.01 A a whole multiple of 2^-60 A.
constexpr Units kStepUnits = static_cast<std::int64_t>(kScanStep * 0x1p80);
constexpr Units kBoundUnits = Units(static_cast<std::int64_t>(kCurrentBound * 0x1p60)) << 20;
static_assert(kStepUnits == Units(12089258196146292), "1e-08 is 3022314549036573 * 2^-78");
static_assert(kCurrentBound * 0x1p60 ==
              static_cast<double>(static_cast<std::int64_t>(kCurrentBound * 0x1p60)));

// current * 2^80 rounded up to a whole number of units (exact for a current of the sequence).
// |current| must be below 2^27 A.
Units CeilUnits(double current) {
  int exponent;
  const double fraction = std::frexp(current, &exponent);  // current = fraction * 2^exponent
  const auto significand = static_cast<std::int64_t>(std::ldexp(fraction, 53));  // exact
  const int shift = exponent - 53 - kUnitExponent;  // current = significand * 2^(shift - 80)
  if (shift >= 0) return Units(significand) << shift;
  if (shift <= -64) return current > 0 ? 1 : 0;
  // Arithmetic shift rounds toward minus infinity; add what was cut off to round up.
  // The mask of the cut-off bits is unsigned: for a shift of 63, 2^63 - 1 overflows int64_t.
  const std::int64_t whole = significand >> -shift;
  const std::uint64_t cut = static_cast<std::uint64_t>(significand) & ((UINT64_C(1) << -shift) - 1);
  return whole + (cut != 0 ? 1 : 0);
}

double FromUnits(Units units) {
  // Exact: a current of the sequence has at most 53 significant bits and is far above 2^-1022.
  return units.ToDouble() * 0x1p-80;
}

// x rounded to `bits` significant bits, to nearest, ties to even.
Units RoundToBits(Units x, int bits) {
  if (x == 0) return 0;
  const wide::U128 a = x.Magnitude();
  const int length = wide::BitLength(a);
  if (length <= bits) return x;
  const int shift = length - bits;
  wide::U128 kept = wide::ShiftRight(a, shift);
  // Up when the rest is above half a unit of the kept bits, or exactly half with kept odd.
  const bool half = (wide::ShiftRight(a, shift - 1).lo & 1) != 0;
  if (half && (wide::LowBitsSet(a, shift - 1) || (kept.lo & 1) != 0))
    kept = wide::Add(kept, wide::U128{0, 1});
  const Units rounded = Units::FromBits(wide::ShiftLeft(kept, shift));
  return x.Negative() ? -rounded : rounded;
}

// One scan step on the current in units: 1e-08 + I, rounded to 64 bits, then to double.
Units NextUnits(Units current) { return RoundToBits(RoundToBits(current + kStepUnits, 64), 53); }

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
  nextUnits_ = CeilUnits(NextScanCurrent(Istart));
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
      const int length = wide::BitLength(sum.Magnitude());
      // The current is a whole number of the double grid's units of the sum's binade.
      if (wide::MultipleOfPowerOfTwo(start, std::max(length - 53, 0))) {
        // The last t with start + t * step + 1e-08 still in that binade.
        const Units room =
            sum > 0 ? (Units(1) << length) - 1 - sum : -sum - (Units(1) << (length - 1));
        const Units lastT = room / step;
        if (lastT >= 1 && NextUnits(start + step) - (start + step) == step)
          count = (lastT + 1).ToInt64();
      }
    }
    // The run ends where the currents reach 0.01.
    if (start + count * step >= kBoundUnits)
      count = ((kBoundUnits - start + step - 1) / step).ToInt64();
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
  return FromUnits(run.startUnits + Units(j - run.first) * run.stepUnits);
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
  return run.first + ((units - run.startUnits + run.stepUnits - 1) / run.stepUnits).ToInt64();
}

std::int64_t ScanSequence::IndexOf(double current) {
  const std::int64_t j = FirstIndexAtOrAbove(current);
  return Current(j) == current ? j : -1;
}

ScanSequence& LatestScanSequence::From(double Istart) {
  if (!sequence_ || std::signbit(sequence_->Istart()) != std::signbit(Istart) ||
      sequence_->Istart() != Istart)
    sequence_.emplace(Istart);
  return *sequence_;
}

}  // namespace velkid
