#include "model/sweep.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "model/exp_extended.h"

namespace velkid {
namespace {

// A product of the cell's fields that every step of a sweep takes again, kept with the bits of its
// operands and the flags its computation raised: a step that meets the same operands gets the
// same bits and raises the same flags without computing it again.
struct RememberedProduct {
  std::uint64_t a = 0, b = 0, c = 0;
  ext value;
  std::uint16_t flags = 0;
  bool known = false;
};

// (a * b) * c, or a * b without c.
ext Product(RememberedProduct& memo, double a, double b, std::optional<double> c = std::nullopt) {
  const auto bitsA = std::bit_cast<std::uint64_t>(a), bitsB = std::bit_cast<std::uint64_t>(b);
  const auto bitsC = c ? std::bit_cast<std::uint64_t>(*c) : 0;
  if (!memo.known || memo.a != bitsA || memo.b != bitsB || memo.c != bitsC) {
    const std::uint16_t before = ExtendedFlags();
    ClearExtendedFlags();
    const ext ab = static_cast<ext>(a) * b;
    memo.value = c ? ab * *c : ab;
    memo.flags = ExtendedFlags();
    ClearExtendedFlags();
    RaiseExtendedFlags(before);
    memo.a = bitsA, memo.b = bitsB, memo.c = bitsC, memo.known = true;
  }
  RaiseExtendedFlags(memo.flags);
  return memo.value;
}

thread_local RememberedProduct divisorProduct, photocurrentProduct;

}  // namespace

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

StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  f.Vj = Store(static_cast<ext>(f.V) - static_cast<ext>(f.Rs) * f.I);
  // The divisor is ExpArgDivisor(f, rc), and the photocurrent Jph * S, remembered.
  const ext divisor = Product(divisorProduct, f.n, rc.k, f.T);
  const double ExpArg = Store((static_cast<ext>(rc.q) * f.Vj) / divisor);
  const ext e = ModelExp(ExpArg, events, rc.exp);
  f.Id = Store((e - 1.0) * f.I0);
  const double ZModel = Store((static_cast<ext>(f.Id) - Product(photocurrentProduct, f.Jph, f.S)) +
                              static_cast<ext>(f.Vj) / f.Rsh);
  const double d = Store(static_cast<ext>(f.I) - ZModel);
  return {ZModel, std::fabs(d) <= kScanTolerance};
}

ScanResult ExhaustiveScanner::Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  while (f.I < kCurrentBound) {
    if (steps_ >= stepLimit_) {
      limitReached_ = true;
      break;
    }
    ++steps_;
    StepResult step = ScanStep(f, rc, events);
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
      f.Istart = result.ZModel;
    }
    f.V = Store(static_cast<ext>(kVoltageStep) + f.V);
  }
}

}  // namespace velkid
