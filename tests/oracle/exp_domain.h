// The arguments the model hands to exp: above kExpUnderflowArg and below kExpOverflowArg (the
// model's own thresholds in model/scan/run.h, repeated here because run.h brings the x87
// environment, whose flag names the extended type shares).
#pragma once

namespace velkid::oracle {

inline constexpr double kExpOverflowArg = 709.7822265625;
inline constexpr double kExpUnderflowArg = -708.39599609375;

}  // namespace velkid::oracle
