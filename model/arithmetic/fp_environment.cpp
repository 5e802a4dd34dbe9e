#include "model/arithmetic/fp_environment.h"

namespace velkid {

void InstallFpEnvironment() { ClearExtendedFlags(); }

void RaiseFpError(std::uint16_t flags) {
  InstallFpEnvironment();
  // One store sees at most one trapping condition; the order only matters for formulas that
  // could raise two, where the first operation in the formula (invalid) wins.
  if (flags & kFlagInvalid) throw FpError(FpErrorKind::kInvalid);
  if (flags & kFlagZeroDivide) throw FpError(FpErrorKind::kZeroDivide);
  throw FpError(FpErrorKind::kOverflow);
}

const char* FpError::what() const noexcept {
  switch (kind_) {
    case FpErrorKind::kInvalid:
      return "invalid operation";
    case FpErrorKind::kZeroDivide:
      return "division by zero";
    case FpErrorKind::kOverflow:
      break;
  }
  return "overflow";
}

}  // namespace velkid
