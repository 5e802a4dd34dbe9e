// The error-free transformations of double arithmetic: a sum or a product as the rounded result
// and its rounding error, both doubles (Knuth's TwoSum; the product's error by fma, correctly
// rounded on every processor, since the build contracts nothing and every fma is written).
#pragma once

#include <cmath>

namespace velkid::error_free {

struct Pair {
  double hi = 0.0, lo = 0.0;  // hi + lo is the exact result
};

inline Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Exact while a·b's error does not fall into the denormals (|a·b| above 2^-969).
inline Pair TwoProd(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

}  // namespace velkid::error_free
