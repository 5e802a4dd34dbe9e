// The figures' units: currents in mA and powers in mW are the value in A or W times 1000, the
// efficiency in per cent the fraction times 100. START scales at extended precision and rounds
// where it stores (kMilli, model/figure.h); the exact figures and the exact curve scale in
// double.
#pragma once

namespace velkid {

inline constexpr double kMilliScale = 1000.0;   // mA per A, mW per W
inline constexpr double kPercentScale = 100.0;  // per cent per unit fraction

}  // namespace velkid
