#include "session/diode_batch.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "model/arithmetic/thread_caches.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/run.h"

namespace velkid {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The temperature at which the model's thermal voltage n·(k/q)·T is n itself: (k/q)·T rounds to
// exactly 1, so nNsVth passes through the ideality factor unchanged.
double UnitThermalVoltageTemperature() {
  const double kOverQ = kBoltzmann / kElementaryCharge;
  double T = 1.0 / kOverQ;
  for (int i = 0; i < 8 && kOverQ * T != 1.0; ++i)
    T = std::nextafter(T, kOverQ * T < 1.0 ? std::numeric_limits<double>::infinity() : 0.0);
  return T;
}
const double kUnitVtTemperature = UnitThermalVoltageTemperature();

// One parameter set. An infinite shunt is no shunt: the model takes it as such.
CellParameters CellOf(double il, double i0, double rs, double rsh, double nNsVth) {
  return {1.0, il, rs, rsh, i0, nNsVth, kUnitVtTemperature, nNsVth};
}

bool AnyNaN(const DiodeParameterArrays& p, std::size_t i) {
  for (const DiodeColumn& a : p)
    if (std::isnan(a[i])) return true;
  return false;
}

double ValueOrNaN(const ExactValue& v) { return v.exists() ? v.value : kNaN; }
// Generator sign without a negative zero: 0 - x.
double Generator(double modelCurrent) { return 0.0 - modelCurrent; }

enum Out : std::size_t { kIsc, kVoc, kImp, kVmp, kPmp, kIx, kIxx };

void SingleDiodeSet(const DiodeParameterArrays& p, std::size_t i,
                    std::array<double, kDiodeOutputCount>& out) {
  out.fill(kNaN);
  if (AnyNaN(p, i)) return;
  const double il = p[0][i];
  const ExactModel model(CellOf(il, p[1][i], p[2][i], p[3][i], p[4][i]));
  const ExactPowerFigures f = model.PowerFigures();
  const double voc = ValueOrNaN(f.Voc);
  out[kVoc] = voc;
  out[kIsc] = Generator(ValueOrNaN(f.Isc));
  if (il == 0.0 && voc == 0.0) {
    out[kImp] = out[kVmp] = out[kPmp] = 0.0;
  } else {
    out[kImp] = Generator(ValueOrNaN(f.Imax));
    out[kVmp] = ValueOrNaN(f.Vmax);
    out[kPmp] = ValueOrNaN(f.Pmax);
  }
  if (std::isnan(voc)) return;
  // At 0 V (a dark cell's i_x) the current is i_sc itself.
  auto current = [&](double V) {
    return V == 0.0 ? out[kIsc] : Generator(ValueOrNaN(model.QuickCurrentAt(V)));
  };
  out[kIx] = current(0.5 * voc);
  if (!std::isnan(out[kVmp])) out[kIxx] = current(0.5 * (voc + out[kVmp]));
}

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Runs solve(begin, end) over runs of sets covering [0, count) on up to `threads` threads. The
// range is cut into small chunks that each thread takes as it comes free (an atomic counter), so a
// thread slowed by the machine's other work holds up the call by one chunk at most; the cancel flag
// is read between runs of a few sets. Each set is computed alone, so the results do not depend on
// which thread took which chunk. A thread the system will not start leaves its share to the others:
// the calling thread takes chunks too, so no work is lost, and no thread is left unjoined.
template <class Solve>
bool ParallelFor(std::size_t count, int threads, const std::atomic<bool>* cancel,
                 const Solve& solve) {
  // Below this many sets per thread, starting a thread costs more than it saves.
  constexpr std::size_t kMinSetsPerThread = 512;
  // Sets a thread takes at a time: a few tens of microseconds of work.
  constexpr std::size_t kSetsPerChunk = 64;
  // Sets between reads of the cancel flag: well under a millisecond of work.
  constexpr std::size_t kSetsPerCheck = 16;
  std::atomic<std::size_t> next{0};
  auto body = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(kSetsPerChunk, std::memory_order_relaxed);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kSetsPerChunk);
      for (std::size_t run = begin; run < end; run += kSetsPerCheck) {
        if (Cancelled(cancel)) return;
        const std::size_t runEnd = std::min(end, run + kSetsPerCheck);
        solve(run, runEnd);
      }
    }
  };
  std::size_t workers = static_cast<std::size_t>(std::clamp(threads, 1, kMaxDiodeThreads));
  workers = std::min(workers, std::max<std::size_t>(1, count / kMinSetsPerThread));
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      pool.emplace_back([&body] {
        const ThreadArithmeticCachesFreed freed;
        body();
      });
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, take the rest
    }
  }
  body();
  for (std::thread& t : pool) t.join();
  return !Cancelled(cancel);
}

}  // namespace

bool InDiodeDomain(double v, DiodeDomain d) {
  if (std::isnan(v)) return true;
  switch (d) {
    case DiodeDomain::kFinite:
      return std::isfinite(v);
    case DiodeDomain::kFiniteNonNegative:
      return std::isfinite(v) && v >= 0.0;
    case DiodeDomain::kPositive:
      return v > 0.0;
    case DiodeDomain::kFinitePositive:
      return std::isfinite(v) && v > 0.0;
  }
  return false;
}

std::optional<DomainViolation> FirstOutOfDomain(const DiodeParameterArrays& p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t k = 0; k < kDiodeParameterCount; ++k)
      if (!InDiodeDomain(p[k][i], kDiodeParameters[k].domain)) return DomainViolation{i, k};
  return std::nullopt;
}

std::optional<DomainViolation> FirstOutOfDomain(DiodeColumn x, const DiodeArgument& xArgument,
                                                const DiodeParameterArrays& p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!InDiodeDomain(x[i], xArgument.domain)) return DomainViolation{i, 0};
    for (std::size_t k = 0; k < kDiodeParameterCount; ++k)
      if (!InDiodeDomain(p[k][i], kDiodeParameters[k].domain)) return DomainViolation{i, k + 1};
  }
  return std::nullopt;
}

bool SolveSingleDiode(const DiodeParameterArrays& p, std::size_t count,
                      const std::array<double*, kDiodeOutputCount>& out, int threads,
                      const std::atomic<bool>* cancel) {
  return ParallelFor(count, threads, cancel, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::array<double, kDiodeOutputCount> set;
      SingleDiodeSet(p, i, set);
      for (std::size_t k = 0; k < kDiodeOutputCount; ++k) out[k][i] = set[k];
    }
  });
}

bool SolveCurve(DiodeColumn x, const DiodeParameterArrays& p, std::size_t count, double* out,
                bool toVoltage, int threads, const std::atomic<bool>* cancel) {
  return ParallelFor(count, threads, cancel, [&](std::size_t begin, std::size_t end) {
    // Points of one parameter set in a row (a curve at scalar parameters) share its model, which
    // is the same whichever point builds it.
    std::optional<ExactModel> model;
    std::array<std::uint64_t, kDiodeParameterCount> modelOf{};
    for (std::size_t i = begin; i < end; ++i) {
      if (std::isnan(x[i]) || AnyNaN(p, i)) {
        out[i] = kNaN;
        continue;
      }
      std::array<std::uint64_t, kDiodeParameterCount> parameters;
      for (std::size_t k = 0; k < kDiodeParameterCount; ++k)
        parameters[k] = std::bit_cast<std::uint64_t>(p[k][i]);
      if (!model || parameters != modelOf) {
        model.emplace(CellOf(p[0][i], p[1][i], p[2][i], p[3][i], p[4][i]));
        modelOf = parameters;
      }
      // At 0 V the current is i_sc, at no current the voltage v_oc, as singlediode gives them.
      if (x[i] == 0.0) {
        const ExactPowerFigures f = model->PowerFigures();
        out[i] = toVoltage ? ValueOrNaN(f.Voc) : Generator(ValueOrNaN(f.Isc));
        continue;
      }
      out[i] = toVoltage ? ValueOrNaN(model->QuickVoltageAt(Generator(x[i])))
                         : Generator(ValueOrNaN(model->QuickCurrentAt(x[i])));
    }
  });
}

int DefaultDiodeThreads() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace velkid
