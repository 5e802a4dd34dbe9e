// The arithmetic of the computation: the extended format (64-bit significand), round to nearest
// even, with invalid operation, division by zero and overflow ending the command. The traps are
// emulated: the flags are sticky, so every store tests them and raises the error of the first
// trapping condition it finds.
#pragma once

#include <cstdint>

#include "model/arithmetic/extended.h"
#include "model/error.h"

namespace velkid {

using ext = Extended;

// Clears every sticky flag. Runs at start-up, at the start of every command and after every
// reported error.
void InstallFpEnvironment();

inline std::uint16_t ReadFpFlags() { return ExtendedFlags(); }

// Throws the FpError of the trapping condition that the flags show (clearing them first, so the
// next command begins in a clean environment).
[[noreturn]] void RaiseFpError(std::uint16_t flags);

// Throws when a trapping condition happened since the flags were last cleared.
inline void CheckFp() {
  std::uint16_t flags = ReadFpFlags();
  if (flags & kTrappingFlags) [[unlikely]]
    RaiseFpError(flags);
}

// Rounds an extended value to the double that is stored, trapping overflow (and any earlier
// trapping condition of the formula that made the value).
inline double Store(ext value) {
  const double stored = value.ToDouble();
  CheckFp();
  return stored;
}

}  // namespace velkid
