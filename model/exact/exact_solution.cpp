#include "model/exact/exact_solution.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/exact/bracketed_solver.h"
#include "model/exact/exact_double_double.h"
#include "model/exact/exact_point.h"
#include "model/exact/exact_precise.h"
#include "model/exact/junction.h"
#include "model/exact/lambert_w.h"
#include "model/figures.h"
#include "model/scan/run.h"

namespace velkid {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
// Bracket search: the step starts near the start's own precision and doubles; from 1e-6 it
// passes any double in fewer than 1,100 doublings.
constexpr double kFirstBracketStep = 1e-6;
constexpr int kBracketSteps = 1100;
// Newton with bisection fallback: from a Lambert-W start two or three steps reach the last
// digit; bisection alone would need at most ~2,100 halvings to collapse a bracket across the
// whole double range, so 2,200 steps bound every case.
constexpr int kPolishSteps = 2200;
// The largest relative error bound of a figure that double arithmetic gives; past it
// double-double (up to kDoubleDoubleRelative) or the precise path solves the cell again.
constexpr double kFastRelative = 16.0 * kEps;
// The largest error bound of a curve point that double arithmetic gives, in units in the last
// place of the smallest value it allows.
constexpr double kPointUlps = 4.0;
constexpr double kSmallestProductFactor = 0x1p-511;  // its square is the smallest normal
// A few roundings of a term in the denormals, each at most half of the smallest denormal.
constexpr double kDenormalRounding = 0x1p-1070;
// A root that double arithmetic did not find, for the precise path to search.
constexpr double kNoStart = std::numeric_limits<double>::quiet_NaN();

bool Finite(double x) { return std::isfinite(x); }

// The residual (increasing in x at the root), its derivative in x, and its second derivative
// or NaN where unknown.
using Slope = SolverPoint<double>;

enum class Polished { Root, NoSignChange, NoConvergence };

// Newton's method on an increasing residual. The bracket [lo, hi] (f(lo) < 0 < f(hi)) narrows
// with every residual seen; a step that leaves it, or is not a number, is replaced by bisection
// or, while a side of the bracket is still open (infinite), by a search outward for the sign
// change. Ends when a step is below the last digit, when the residual is exactly 0, or when the
// bracket has no double left inside.
template <class F>
Polished Polish(const F& f, double x, double lo, double hi, double& root, bool stallIsRoot) {
  double previousStep = std::numeric_limits<double>::infinity();
  // Below the last digit, or Newton's next error, |f''/(2f')|·step², is; or the noise of the
  // residual stops the steps from shrinking. (Bisection steps are not asked.)
  const auto settled = [&previousStep](const Slope& s, double at, double next, int i,
                                       bool bisected) {
    if (bisected) return false;
    const double step = std::fabs(next - at);
    const double nextError = 0.5 * std::fabs(s.d2f / s.df) * step * step;
    if (step <= 2.0 * kEps * std::fabs(next) || nextError <= 0.25 * kEps * std::fabs(next) ||
        (i > 3 && step >= previousStep))
      return true;
    previousStep = step;
    return false;
  };
  // A step below x's last digit leaves x where it is: x is the root to the last digit. (As one
  // side of the bracket, x would otherwise send the iteration to bisect, tens of steps.)
  const SolverOptions options{kPolishSteps, stallIsRoot};
  const auto widen = [&f](double at) {
    return SearchBracket(f, at, kFirstBracketStep, kBracketSteps);
  };
  const SolverResult<double> r = SolveBracketed(f, x, lo, hi, options, settled, HalvedSum{}, widen);
  switch (r.end) {
    case SolverEnd::Root:
    case SolverEnd::Collapsed:  // lo and hi are neighbours
      root = r.x;
      return Polished::Root;
    case SolverEnd::NoSignChange:
      return Polished::NoSignChange;
    case SolverEnd::StepsOut:
      break;
  }
  return Polished::NoConvergence;
}

// The constants of the compensated finish of a point (model/exact/exact_point.h), where they are
// the model's own: Jph·S and Jo·S exact products and Vt given whole (a Vt formed from n·k·T/q
// carries roundings that bound does not count).
std::optional<PointModel> CompensatedModelOf(const CellParameters& cell, double IL, double I0,
                                             double Vt, double GVt) {
  if (!(cell.Vt > 0.0) || std::fma(cell.Jph, cell.S, -IL) != 0.0 ||
      std::fma(cell.Jo, cell.S, -I0) != 0.0)
    return std::nullopt;
  return PointModel{IL, I0, cell.Rs, cell.Rsh, Vt, GVt};
}

// Takes the compensated point where its bound is below the double one.
void TakeBetter(const std::optional<BoundedPoint>& candidate, double& value, double& error) {
  if (candidate && candidate->error < error) value = candidate->value, error = candidate->error;
}

ExactGap GapOf(Polished p) {
  return p == Polished::Root           ? ExactGap::None
         : p == Polished::NoSignChange ? ExactGap::OutOfRange
                                       : ExactGap::NoConvergence;
}

}  // namespace

ExactModel::ExactModel(const CellParameters& cell) : cell_(cell) {
  // An infinite shunt is no shunt (G = 0); every other parameter is finite.
  const bool noShunt = cell.Rsh == std::numeric_limits<double>::infinity();
  for (double p : cell.Values()) {
    if (!Finite(p) && !(noShunt && p == cell.Rsh)) {
      validity_ = ExactGap::OutOfRange;
      return;
    }
  }
  if (!(cell.S > 0.0 && cell.T > 0.0 && cell.Rsh > 0.0 && cell.Rs >= 0.0)) {
    validity_ = ExactGap::Refused;
    return;
  }
  // Without a shunt and without a diode the current is −Jph·S at every voltage: no curve.
  if (!(cell.n > 0.0) || cell.Jo < 0.0 || (noShunt && cell.Jo == 0.0)) {
    validity_ = ExactGap::NoForwardDiode;
    return;
  }
  S_ = cell.S;
  Rs_ = cell.Rs;
  G_ = 1.0 / cell.Rsh;
  IL_ = cell.Jph * cell.S;
  I0_ = cell.Jo * cell.S;
  Vt_ = ThermalVoltageOf<double>(cell, [](double d) { return d; });
  GVt_ = G_ * Vt_;
  lnI0_ = I0_ > 0.0 ? std::log(I0_) : -std::numeric_limits<double>::infinity();
  // The parameters are finite and give one curve, yet Jph·S, Jo·S, 1/Rsh, n·k·T/q or G·Vt may
  // lie beyond the doubles: the precise path, whose exponents reach far wider, takes the cell.
  constantsBeyondDoubles_ = !Finite(IL_) || !Finite(I0_) || !Finite(G_) || !Finite(Vt_) ||
                            !(Vt_ > 0.0) || !Finite(GVt_) || (!noShunt && !(GVt_ > 0.0));
  // A product or quotient below the normal doubles has lost relative digits (Jo·S may even be 0
  // for a Jo above 0): the double model is no longer the model, and only the precise path, which
  // takes the inputs exactly, gives its figures.
  // Nor do the bounds hold near the denormals: they count relative roundings, and the product of
  // two constants below 2^-511 (Vt·x and I in dP/dx) falls into the denormals or to 0. The
  // shunt's conductance enters only as G·Vt·x, a term of I beside Jph·S and the diode (whose
  // roundings carry an absolute floor for a term in the denormals): it only has to be normal
  // itself, and a shunt of 1e200 Ω is solved like one of 1e4 Ω.
  auto lostDigits = [](double value) { return std::fabs(value) < kSmallestProductFactor; };
  auto denormal = [](double value) {
    return std::fabs(value) < std::numeric_limits<double>::min();
  };
  constantsInexact_ = (cell.Jph != 0.0 && lostDigits(IL_)) || (cell.Jo != 0.0 && lostDigits(I0_)) ||
                      lostDigits(Vt_) || (!noShunt && (denormal(G_) || denormal(GVt_)));
  lnKCurrent_ = lnI0_ - (std::log(G_) + std::log(Vt_));
  lnKVoltage_ = std::log(Rs_) + lnI0_ - std::log(Vt_) - std::log1p(Rs_ * G_);
}

// I(x) = I0·(e^x − 1) − IL + G·Vt·x, with e^x − 1 from expm1 near 0 and, where e^x alone would
// overflow, I0·e^x as e^(x + ln I0).
inline JunctionTerms<double> ExactModel::At(double x) const {
  double diode = 0.0, diodeSlope = 0.0;
  if (I0_ > 0.0) {
    if (std::fabs(x) < 1.0) {
      const double em1 = std::expm1(x);
      diode = I0_ * em1;
      diodeSlope = I0_ * (em1 + 1.0);
    } else if (x < 700.0) {
      const double e = std::exp(x);
      diode = I0_ * (e - 1.0);
      diodeSlope = I0_ * e;
    } else {
      diodeSlope = std::exp(x + lnI0_);
      diode = diodeSlope - I0_;
    }
  }
  // Summed plainly: the root's accuracy is set by x's own last digit (e^x moves by |x|·eps),
  // and a compensated sum here changed no figure of the test table in its last digit.
  return Model().Current(x, {diode, diodeSlope});
}

ExactModel::Terms ExactModel::CurrentTerms(double x) const {
  const JunctionTerms<double> t = At(x);
  return {t.I, t.dI, t.d2I};
}

// The rounding of I(x) at a given double x, A: a unit in the last digit of each term.
double ExactModel::CurrentRoundingA(double x, const Terms& t) const {
  return kEps * (2.0 * t.d2I + std::fabs(IL_) + I0_ + GVt_ * std::fabs(x)) + kDenormalRounding;
}

// How far a root of I(x) = I (or of V(x) = V) found in double may lie from the true one: its own
// last digit and twice, and the residual left there with its rounding, over the slope. (The
// iteration may stop where the noise of the residual stops its steps from shrinking, which is not
// always at the residual's root.)
double ExactModel::RootErrorOfCurrent(double x, const Terms& t, double I) const {
  return kEps * std::fabs(x) + (CurrentRoundingA(x, t) + std::fabs(t.I - I)) / t.dI;
}
double ExactModel::RootErrorOfVoltage(double x, const Terms& t, double V) const {
  const double residualRounding =
      kEps * Vt_ * std::fabs(x) + Rs_ * (CurrentRoundingA(x, t) + kEps * std::fabs(t.I));
  const double residual = std::fabs(VoltageOfX(x, t.I) - V);
  return kEps * std::fabs(x) + (residualRounding + residual) / (Vt_ + Rs_ * t.dI);
}

// The maximum power point at the double root x of dP/dx, with error bounds: Vmax and Imax move
// with the root's error, Pmax (stationary there) only with the roundings.
ExactModel::MaxPower ExactModel::MaxPowerAt(double x) const {
  const Junction<double> j = Model();
  const JunctionTerms<double> jt = At(x);
  const Terms t{jt.I, jt.dI, jt.d2I};
  const double I = t.I, V = j.Voltage(x, I);
  const double dV = j.VoltageSlope(jt);
  const JunctionResidual<double> slope = j.OfPower(x, jt);  // dP/dx and d2P/dx2
  const double d2P = slope.df;
  const double currentError = CurrentRoundingA(x, t);
  const double voltageError = kEps * (Vt_ * std::fabs(x) + std::fabs(V)) + Rs_ * currentError;
  const double slopeNoise = std::fabs(dV) * currentError + std::fabs(t.dI) * voltageError +
                            kEps * (std::fabs(V) + Rs_ * std::fabs(I)) * t.dI +
                            kEps * (std::fabs(dV * I) + std::fabs(V * t.dI));
  const double powerSlope = slope.f;
  const double xError = kEps * std::fabs(x) + (slopeNoise + std::fabs(powerSlope)) / std::fabs(d2P);
  const double P = j.Power(V, I);
  return {{P, std::fabs(V) * currentError + std::fabs(I) * voltageError + kEps * P +
                  0.5 * std::fabs(d2P) * xError * xError},
          {V, voltageError + dV * xError},
          {I, currentError + t.dI * xError}};
}

// Start for I(x) = I: x + (I0/(G·Vt))·e^x = (I + IL + I0)/(G·Vt).
double ExactModel::StartForCurrent(double I) const {
  const double A = (I + IL_) + I0_;
  const double B = A / GVt_;
  const double lnK = lnKCurrent_;
  if (Finite(B)) {
    const double x = LambertStart(B, lnK);
    if (Finite(x)) return x;
  }
  // The shunt is negligible beside the diode: I0·(e^x − 1) = I + IL.
  return A > 0.0 ? std::log(A) - lnI0_ : 0.0;
}

// Start for V(x) = V (Rs > 0): x + (Rs·I0/(Vt·c))·e^x = (V + Rs·(IL + I0))/(Vt·c), c = 1 + Rs·G.
double ExactModel::StartForVoltage(double V) const {
  const double c = 1.0 + Rs_ * G_;
  const double B = (V + Rs_ * (IL_ + I0_)) / (Vt_ * c);
  const double lnK = lnKVoltage_;
  if (Finite(B)) {
    const double x = LambertStart(B, lnK);
    if (Finite(x)) return x;
  }
  return 0.0;
}

ExactModel::Root ExactModel::SolveCurrent(double I, bool stallIsRoot) const {
  auto residual = [this, I](double x) {
    const JunctionTerms<double> t = At(x);
    const JunctionResidual<double> r = Model().OfCurrent(t, I);
    return Slope{r.f, r.df, t.d2I};
  };
  const double x0 = StartForCurrent(I);
  if (!Finite(x0)) return {0.0, ExactGap::OutOfRange};
  constexpr double inf = std::numeric_limits<double>::infinity();
  double root = 0.0;
  const ExactGap gap = GapOf(Polish(residual, x0, -inf, inf, root, stallIsRoot));
  return {gap == ExactGap::None ? root : 0.0, gap};
}

ExactModel::Root ExactModel::SolveVoltage(double V, Terms* rootTerms, bool stallIsRoot) const {
  if (Rs_ == 0.0) {
    const double x = V / Vt_;
    if (rootTerms != nullptr && Finite(x)) *rootTerms = CurrentTerms(x);
    return {x, Finite(x) ? ExactGap::None : ExactGap::OutOfRange};
  }
  double lastX = 0.0;
  Terms last{};
  auto residual = [this, V, &lastX, &last](double x) {
    const JunctionTerms<double> t = At(x);
    lastX = x, last = {t.I, t.dI, t.d2I};
    const JunctionResidual<double> r = Model().OfVoltage(x, t, V);
    return Slope{r.f, r.df, Rs_ * t.d2I};
  };
  const double x0 = StartForVoltage(V);
  if (!Finite(x0)) return {0.0, ExactGap::OutOfRange};
  constexpr double inf = std::numeric_limits<double>::infinity();
  double root = 0.0;
  const ExactGap gap = GapOf(Polish(residual, x0, -inf, inf, root, stallIsRoot));
  if (gap == ExactGap::None && rootTerms != nullptr) {
    // The last step is below half the digits (Polish stops when its square is below the last
    // one), so the terms at the root are the last ones carried one step by Taylor's series to
    // second order. The diode's derivatives are all I0·e^x, so the remainder of I is at most
    // d2I·e^|dx|·|dx|³/6 (below 2·d2I·|dx|³/6 for |dx| <= 1/2): V's slope is Vt + Rs·I', which
    // hides the curvature of I from the stop, and a first-order carry left up to ½·d2I·dx²
    // (7 units in the last place of a module's current beyond its open circuit).
    const double dx = root - lastX, half = 0.5 * dx * dx, adx = std::fabs(dx);
    *rootTerms = {
        last.I + last.dI * dx + last.d2I * half, last.dI + last.d2I * (dx + half),
        last.d2I * (1.0 + dx + half),
        adx <= 0.5 ? last.d2I * adx * adx * adx / 3.0 : std::numeric_limits<double>::infinity()};
  }
  return {gap == ExactGap::None ? root : 0.0, gap};
}

// The maximum power point: dP/dx = V'·I + V·I' = 0 between the short circuit (V = 0, I < 0,
// dP/dx < 0) and the open circuit (I = 0, V > 0, dP/dx > 0). Since dV/dx > 0 this is dP/dV = 0.
ExactModel::Root ExactModel::SolveMaxPower(double xsc, double xoc, bool stallIsRoot) const {
  auto slope = [this](double x) {
    const JunctionResidual<double> r = Model().OfPower(x, At(x));
    return Slope{r.f, r.df, std::numeric_limits<double>::quiet_NaN()};
  };
  // The ideal diode's maximum lies about ln(1 + Voc/Vt) thermal voltages below the open circuit.
  const double x0 = xoc - std::log1p(xoc);
  double root = 0.0;
  const ExactGap gap = GapOf(Polish(slope, x0, xsc, xoc, root, stallIsRoot));
  return {gap == ExactGap::None ? root : 0.0, gap};
}

// A curve point is given from double arithmetic where its rounding bound is within 4 units in its
// last place and the constants kept their digits; elsewhere it is
// solved again in double-double, where that tier's digits cover the bound, or with MPFR.
bool ExactModel::PointResolved(double error, double value) const {
  if (constantsInexact_) return false;
  // Four units in the last place of the smallest value the bound allows (the exact answer may lie
  // in the binade below the double's), at least 2·eps of the value.
  const double lowest = std::fabs(value) - error;
  if (!(lowest > 0.0)) return false;
  // 2^ilogb(lowest) from its exponent bits where lowest is normal (or inf): the same unit as
  // ldexp(eps, ilogb(lowest)) without two calls into the library, which cost a tenth of a point.
  if (lowest >= std::numeric_limits<double>::min()) {
    constexpr std::uint64_t kExponentBits = 0x7ff0000000000000u;
    const double binade =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(lowest) & kExponentBits);
    return error <= kPointUlps * (kEps * binade);
  }
  return error <= kPointUlps * std::ldexp(kEps, std::ilogb(lowest));
}

template <class DoubleDouble, class Precise>
ExactValue ExactModel::Point(double value, double error, const DoubleDouble& doubleDouble,
                             const Precise& precise) const {
  if (PointResolved(error, value)) return {value, ExactGap::None};
  const double relative = error / std::fabs(value);  // inf or NaN at 0: no bound
  if (!constantsInexact_ && relative <= kDoubleDoubleRelative) {
    if (const std::optional<double> dd = doubleDouble()) return {*dd, ExactGap::None};
  }
  return precise(PreciseBitsFor(relative));
}

ExactValue ExactModel::CurrentAt(double V) const { return CurrentWithin(V, 0.0); }

ExactValue ExactModel::CurrentWithin(double V, double toleranceA) const {
  return CurrentOf(V, toleranceA, false);
}

ExactValue ExactModel::CurrentOf(double V, double toleranceA, bool stallIsRoot) const {
  if (validity_ != ExactGap::None) return {0.0, validity_};
  if (!Finite(V)) return {0.0, ExactGap::OutOfRange};
  // (The curve of a cell whose constants leave the doubles is not solved: a dozen precise
  // solves a point, searched from x = 0, would take seconds for the chart's 1,801 points.)
  if (constantsBeyondDoubles_) return {0.0, ExactGap::OutOfRange};
  // At 0 V the current is Isc, whichever function asks (a fit's tolerance needs no such care).
  if (V == 0.0 && toleranceA == 0.0 && !stallIsRoot) return Figures()[ExactFigure::Isc];
  Terms t;
  const Root r = SolveVoltage(V, &t, stallIsRoot);
  // A root beyond the doubles (x = V/Vt for a denormal Vt) may still give a double current.
  if (r.gap != ExactGap::None) return PreciseCurrentAt(cell_, V, kNoStart, kUnknownBits);
  const double xError = RootErrorOfVoltage(r.x, t, V);
  double I = t.I;
  double error = CurrentRoundingA(r.x, t) + t.dI * xError + t.carried;
  // V = Vt·x + Rs·I at the root, so I is also (V − Vt·x)/Rs, which moves with x by Vt/Rs where
  // I(x) moves by I'(x): the steadier of the two where light and diode currents cancel.
  if (Rs_ > 0.0) {
    const double fromVoltage = (V - Vt_ * r.x) / Rs_;
    const double voltageError =
        (kEps * (std::fabs(V) + 2.0 * Vt_ * std::fabs(r.x)) + Vt_ * xError) / Rs_ +
        kEps * std::fabs(fromVoltage);
    if (voltageError < error) I = fromVoltage, error = voltageError;
  }
  if (!Finite(I)) return {0.0, ExactGap::OutOfRange};
  // A fit's tolerance (toleranceA > 0) takes the double root wherever its bound is within it;
  // constants that lost digits leave the bound itself unsure.
  if (!constantsInexact_ && error <= toleranceA) return {I, ExactGap::None};
  // Beyond the double bound, the root finished with compensated arithmetic first (not for a
  // fit, whose tolerance took its points above).
  if (toleranceA == 0.0 && !PointResolved(error, I)) {
    if (const auto m = CompensatedModelOf(cell_, IL_, I0_, Vt_, GVt_))
      TakeBetter(CompensatedCurrentAt(*m, V, r.x), I, error);
  }
  return Point(
      I, error, [&] { return DoubleDoubleCurrentAt(cell_, V, r.x); },
      [&](int bits) { return PreciseCurrentAt(cell_, V, r.x, bits); });
}

ExactValue ExactModel::VoltageAt(double I) const { return VoltageOf(I, false); }

ExactValue ExactModel::VoltageOf(double I, bool stallIsRoot) const {
  if (validity_ != ExactGap::None) return {0.0, validity_};
  if (!Finite(I)) return {0.0, ExactGap::OutOfRange};
  if (constantsBeyondDoubles_) return {0.0, ExactGap::OutOfRange};
  // At no current the voltage is Voc, whichever function asks.
  if (I == 0.0 && !stallIsRoot) return Figures()[ExactFigure::Voc];
  // Without a shunt the current stays above −(Jph·S + Jo·S) at every voltage: below it (beyond
  // the sum's rounding) no voltage has the current.
  if (G_ == 0.0 && (I + IL_) + I0_ < -2.0 * kEps * (std::fabs(I) + IL_ + I0_))
    return {0.0, ExactGap::OutOfRange};
  const Root r = SolveCurrent(I, stallIsRoot);
  if (r.gap != ExactGap::None) return PreciseVoltageAt(cell_, I, kNoStart, kUnknownBits);
  const double V = VoltageOfX(r.x, I);
  if (!Finite(V)) return {0.0, ExactGap::OutOfRange};
  const Terms t = CurrentTerms(r.x);
  double value = V;
  double error = Vt_ * RootErrorOfCurrent(r.x, t, I) +
                 kEps * (Vt_ * std::fabs(r.x) + Rs_ * std::fabs(I) + std::fabs(V));
  if (!PointResolved(error, value)) {
    if (const auto m = CompensatedModelOf(cell_, IL_, I0_, Vt_, GVt_))
      TakeBetter(CompensatedVoltageAt(*m, I, r.x), value, error);
  }
  return Point(
      value, error, [&] { return DoubleDoubleVoltageAt(cell_, I, r.x); },
      [&](int bits) { return PreciseVoltageAt(cell_, I, r.x, bits); });
}

void ExactModel::Curve(std::span<const double> voltages, std::span<ExactValue> currents) const {
  const std::size_t count = voltages.size() < currents.size() ? voltages.size() : currents.size();
  for (std::size_t i = 0; i < count; ++i) currents[i] = CurrentAt(voltages[i]);
}

// The diode current I0·e^x at a root x (good to xError), from the better of two ways: e^x itself,
// which moves by e^x·xError, or the equation at the root, I + IL + I0 − G·Vt·x, where I is the
// root's current (good to currentError); the latter keeps its relative digits where e^x does
// not, at a large x.
ExactModel::Bounded ExactModel::DiodeAtRoot(double x, double xError, const Terms& t, double I,
                                            double currentError) const {
  const Bounded fromExp{t.d2I, t.d2I * (xError + kEps)};
  const double fromEquation = ((I + IL_) + I0_) - GVt_ * x;
  const double equationError = currentError + GVt_ * xError +
                               kEps * (std::fabs(I) + std::fabs(IL_) + I0_ + GVt_ * std::fabs(x));
  if (equationError < fromExp.error && fromEquation >= 0.0) return {fromEquation, equationError};
  return fromExp;
}

// The slope dV/dI = Rs + Vt/I'(x) at a root, with its error bound (A/V of I', Ω of the slope).
ExactModel::Bounded ExactModel::SlopeAtRoot(const Bounded& diode) const {
  const double dI = diode.value + GVt_;
  const double r = Vt_ / dI;
  const double rError = r * ((diode.error + kEps * dI) / dI + 2.0 * kEps);
  const double slope = Model().Resistance(dI);  // Rs + r
  return {slope, rError + kEps * slope};
}

struct ExactModel::DoubleTier {
  std::optional<ExactFigures> figures;
  ExactRootStarts starts;
  double relative;  // the worst relative bound of a figure, NaN where none holds
  int bits;         // the MPFR precision that bound asks for, kUnknownBits where it says none
};

ExactFigures ExactModel::Figures() const { return FiguresOf(false); }

ExactPowerFigures ExactModel::PowerFigures() const {
  using F = ExactFigure;
  const ExactFigures f = FiguresOf(true);
  return {f[F::Voc], f[F::Isc], f[F::Pmax], f[F::Vmax], f[F::Imax], f.tier};
}

ExactFigures ExactModel::FiguresOf(bool powerOnly) const {
  if (validity_ != ExactGap::None) {
    ExactFigures out;
    for (ExactValue& v : out.values) v = {0.0, validity_};
    return out;
  }
  const DoubleTier d = DoubleFigures(powerOnly);
  if (d.figures) return *d.figures;
  // Double-double where its digits cover the bound, and the roots and figures stay in its
  // range; MPFR at the precision the bound asks for elsewhere.
  if (d.relative <= kDoubleDoubleRelative) {
    if (std::optional<ExactFigures> dd = DoubleDoubleFigures(cell_, d.starts)) return *dd;
  }
  return PreciseFigures(cell_, d.starts, d.bits);
}

// The figures in double arithmetic, each with its error bound: given where the worst relative
// bound is within kFastRelative, else the roots found and the bound, for the next tier.
ExactModel::DoubleTier ExactModel::DoubleFigures(bool powerOnly) const {
  constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();
  auto unsure = [](const ExactRootStarts& starts, double relative, int bits) {
    return DoubleTier{std::nullopt, starts, relative, bits};
  };
  ExactFigures out;
  auto set = [&out](ExactFigure f, double value) {
    out[f] =
        Finite(value) ? ExactValue{value, ExactGap::None} : ExactValue{0.0, ExactGap::OutOfRange};
  };
  auto gap = [&out](std::initializer_list<ExactFigure> figures, ExactGap why) {
    for (ExactFigure f : figures) out[f] = {0.0, why};
  };
  using F = ExactFigure;
  if (constantsBeyondDoubles_) return unsure(ExactRootStarts{}, kNoBound, kUnknownBits);
  // The largest relative error bound of a figure given in double arithmetic; above
  // kFastRelative the figures are solved again in an arithmetic that this bound asks for.
  // A bound that is not a number (an estimate that overflowed, or 0/0) is the worst of all: it
  // says nothing, and the figures go to the precise path, which finds its precision itself.
  double worst = 0.0;
  bool unbounded = false;
  double mppCancellation = 0.0;
  auto bound = [&worst, &unbounded](double error, double value) {
    const double relative = error == 0.0 ? 0.0 : error / std::fabs(value);
    if (std::isnan(relative)) unbounded = true;
    if (relative > worst) worst = relative;
    return relative;
  };
  ExactRootStarts starts;

  const Root oc = SolveCurrent(0.0, powerOnly);
  double vocRelative = 0.0;
  if (oc.gap == ExactGap::None) {
    starts.xoc = oc.x;
    const double Voc = Model().OpenCircuitVoltage(oc.x);
    set(F::Voc, Voc);
    vocRelative = 2.0 * kEps;  // Vt's three roundings and the product's
    const Terms t = CurrentTerms(oc.x);
    const double xError = RootErrorOfCurrent(oc.x, t, 0.0);
    const Bounded roc = SlopeAtRoot(DiodeAtRoot(oc.x, xError, t, 0.0, 0.0));
    set(F::Roc, roc.value);
    if (!powerOnly && out[F::Roc].exists()) bound(roc.error, roc.value);
  } else {
    gap({F::Voc, F::Roc}, oc.gap);
  }
  const Root sc = SolveVoltage(0.0, nullptr, powerOnly);
  double iscRelative = 0.0;
  if (sc.gap == ExactGap::None) {
    starts.xsc = sc.x;
    const Terms t = CurrentTerms(sc.x);
    const double xError = RootErrorOfVoltage(sc.x, t, 0.0);
    // The current at the root, and the same current as −Vt·x/Rs (V = Vt·x + Rs·I = 0 there),
    // which keeps its relative digits where the light and diode currents cancel in I(x).
    Bounded isc{t.I, CurrentRoundingA(sc.x, t) + t.dI * xError};
    if (Rs_ > 0.0) {
      const double fromVoltage = -(Vt_ * sc.x) / Rs_;
      const double voltageError = Vt_ * xError / Rs_ + 2.0 * kEps * std::fabs(fromVoltage);
      if (voltageError < isc.error) isc = {fromVoltage, voltageError};
    }
    set(F::Isc, isc.value);
    if (out[F::Isc].exists() && isc.value != 0.0) iscRelative = bound(isc.error, isc.value);
    const Bounded rsc = SlopeAtRoot(DiodeAtRoot(sc.x, xError, t, isc.value, isc.error));
    set(F::Rsc, rsc.value);
    if (!powerOnly && out[F::Rsc].exists()) bound(rsc.error, rsc.value);
  } else {
    gap({F::Isc, F::Rsc}, sc.gap);
  }

  const auto power = {F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta};
  if (!out[F::Voc].exists() || !out[F::Isc].exists()) {
    gap(power, out[F::Voc].exists() ? out[F::Isc].gap : out[F::Voc].gap);
  } else if (!(IL_ > 0.0) || !(out[F::Voc].value > 0.0) || !(out[F::Isc].value < 0.0)) {
    gap(power, ExactGap::NoPower);
  } else if (const Root mp = SolveMaxPower(sc.x, oc.x, powerOnly); mp.gap != ExactGap::None) {
    gap(power, mp.gap);
  } else {
    starts.xmp = mp.x;
    const MaxPower m = MaxPowerAt(mp.x);
    const double Isc = out[F::Isc].value, Voc = out[F::Voc].value;
    set(F::Pmax, m.Pmax.value);
    set(F::Vmax, m.Vmax.value);
    set(F::Imax, m.Imax.value);
    set(F::FF, Model().FillFactor(m.Pmax.value, Isc, Voc));
    set(F::Eta, Model().Efficiency(m.Pmax.value));
    const double pmaxRelative = bound(m.Pmax.error, m.Pmax.value);
    bound(m.Vmax.error, m.Vmax.value);
    bound(m.Imax.error, m.Imax.value);
    bound(pmaxRelative + iscRelative + vocRelative + kEps, 1.0);  // FF
    // The maximum lies between the short and the open circuit with positive power: a double
    // point outside that order is no root of dP/dx (its residual was noise), whatever its bound.
    if (!(m.Pmax.value > 0.0 && m.Vmax.value > 0.0 && m.Vmax.value <= Voc && m.Imax.value < 0.0 &&
          m.Imax.value >= Isc))
      unbounded = true;
    // The precise path takes I(x) at the maximum, a difference of terms up to those at the open
    // circuit; the curve is convex in V, so |Imax| >= |Isc|/4 bounds the cancellation, whatever
    // the double root of dP/dx was worth.
    const Terms toc = CurrentTerms(oc.x);
    mppCancellation =
        CurrentRoundingA(std::max(std::fabs(oc.x), std::fabs(sc.x)), toc) / (0.25 * std::fabs(Isc));
  }

  // Where the constants lost digits in double arithmetic, its bounds say nothing. Where the light
  // current is positive and yet double arithmetic gave no power figures (Voc beyond the double
  // range or not found, Isc likewise, Voc or Isc rounded to 0), no bound covers them, and they
  // may still be doubles (FF and Imax of an open circuit beyond the doubles). The precise path
  // then finds its precision itself, from the roots that were found. (Voc and Isc of a cell
  // without light are its origin, x = 0; Roc and Rsc, at most Rs + Rsh, leave the doubles only
  // with Rs or Rsh.)
  if (constantsInexact_ || unbounded || (IL_ > 0.0 && !out[F::Pmax].exists()))
    return unsure(starts, kNoBound, kUnknownBits);
  if (worst > kFastRelative) {
    const int bits = PreciseBitsFor(worst);
    return unsure(
        starts, worst,
        bits == kUnknownBits ? kUnknownBits : std::max(bits, PreciseBitsFor(mppCancellation)));
  }
  return {out, starts, worst, kUnknownBits};
}

}  // namespace velkid
