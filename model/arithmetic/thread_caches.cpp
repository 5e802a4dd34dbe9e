/*
 * Releases the calling thread's MPFR caches.
 */
#include "model/arithmetic/thread_caches.h"

#include <mpfr.h>

namespace velkid {

// The local flag leaves any caches shared between threads intact.
void FreeThreadArithmeticCaches() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }

}  // namespace velkid
