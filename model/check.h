// Facts the code relies on, checked where they hold by reasoning ("not reached", "cannot
// overflow"). Built with VELKID_CHECKED (the sanitizer and fuzz builds) a check that fails
// aborts with its text; elsewhere it costs nothing and the code after it takes a safe way on.
// (A plain assert would not do: RelWithDebInfo defines NDEBUG.)
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velkid {

[[noreturn]] inline void CheckFailed(const char* text, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, text);
  std::abort();
}

}  // namespace velkid

#ifdef VELKID_CHECKED
#define VELKID_CHECK(condition, text) \
  ((condition) ? static_cast<void>(0) : ::velkid::CheckFailed(text, __FILE__, __LINE__))
#else
#define VELKID_CHECK(condition, text) static_cast<void>(0)
#endif
