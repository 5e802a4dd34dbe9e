#include "model/exact/lambert_w.h"

#include <cmath>
#include <limits>

namespace velkid {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr int kLambertSteps = 8;
// A start for Newton needs about half the digits: one of Fritsch's steps (cubic) from Winitzki's
// approximation gives them, and Newton's one step (quadratic) the rest.
constexpr int kStartSteps = 1;

}  // namespace

double LambertW0OfExp(double L) { return LambertW0OfExpTo(L, kLambertSteps); }

double LambertW0OfExpTo(double L, int steps) {
  if (std::isnan(L)) return L;
  if (L == std::numeric_limits<double>::infinity()) return L;
  if (L < -40.0) return std::exp(L);  // W(z) = z − z² + ...; z² is below z's last digit
  // Start: Winitzki's approximation below z = e, the asymptotic series above it; then Fritsch's
  // iteration on w + ln w = L, cubically convergent: two steps reach the last digit.
  double w;
  if (L < 1.0) {
    const double l = std::log1p(std::exp(L));
    w = l * (1.0 - std::log1p(l) / (2.0 + l));
  } else {
    const double lnL = std::log(L);
    w = L - lnL + lnL / L;
    if (L > 1e16) return w;  // the series' next term, (ln L / L)², is below the last digit
  }
  for (int i = 0; i < steps; ++i) {
    const double z = L - std::log(w) - w;
    const double q = 2.0 * (1.0 + w) * (1.0 + w + (2.0 / 3.0) * z);
    const double e = z / (1.0 + w) * (q - z) / (q - 2.0 * z);
    w *= 1.0 + e;
    if (!(std::fabs(e) > 2.0 * kEps)) break;
  }
  return w;
}

// The root of x + K·e^x = B, K = e^lnK > 0, by Lambert's W: x = B − W(K·e^B). Where W is large
// the difference cancels, and ln W − lnK (the same value, since W + ln W = lnK + B) is used.
double LambertStart(double B, double lnK) {
  const double L = lnK + B;
  const double w = LambertW0OfExpTo(L, kStartSteps);
  if (w > 0.5 && std::isfinite(w)) return std::log(w) - lnK;
  return B - w;
}

}  // namespace velkid
