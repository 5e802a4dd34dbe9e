// The arithmetic's per-thread caches: MPFR keeps the constants it has computed (log 2, pi ...)
// and a pool of small limb blocks in thread-local storage. A thread that ends without handing
// them back leaks them, so every worker thread that may have computed (a fit, a batch of cells)
// calls this before it returns.
#pragma once

namespace velkid {

void FreeThreadArithmeticCaches();

// Calls FreeThreadArithmeticCaches() when the scope ends, on every way out of a thread's body.
class ThreadArithmeticCachesFreed {
 public:
  ThreadArithmeticCachesFreed() = default;
  ThreadArithmeticCachesFreed(const ThreadArithmeticCachesFreed&) = delete;
  ThreadArithmeticCachesFreed& operator=(const ThreadArithmeticCachesFreed&) = delete;
  ~ThreadArithmeticCachesFreed() { FreeThreadArithmeticCaches(); }
};

}  // namespace velkid
