#include "model/fp_environment.h"

namespace velkid {

void InstallFpEnvironment() { ClearExtendedFlags(); }

void RaiseFpError(std::uint16_t flags) {
  InstallFpEnvironment();
  // One store sees at most one trapping condition; the order only matters for formulas that
  // could raise two, where the first operation in the formula (invalid) wins.
  if (flags & kFlagInvalid) throw Error(kMsgInvalid);
  if (flags & kFlagZeroDivide) throw Error(kMsgZeroDivide);
  throw Error(kMsgOverflow);
}

}  // namespace velkid
