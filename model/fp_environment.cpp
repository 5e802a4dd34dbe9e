#include "model/fp_environment.h"

namespace velkid {

void InstallFpEnvironment() {
  // 0x1332 without the three unmasked exceptions: the traps are emulated by testing the flags,
  // so every exception stays masked here. Precision control 11 (64 bits), rounding 00 (nearest).
  std::uint16_t control = 0x137F;
  asm volatile("fnclex\n\tfldcw %0" ::"m"(control) : "memory");
}

void RaiseFpError(std::uint16_t flags) {
  InstallFpEnvironment();
  // One store sees at most one trapping condition; the order only matters for formulas that
  // could raise two, where the first operation in the formula (invalid) wins.
  if (flags & kFlagInvalid) throw Error(kMsgInvalid);
  if (flags & kFlagZeroDivide) throw Error(kMsgZeroDivide);
  throw Error(kMsgOverflow);
}

}  // namespace velkid
