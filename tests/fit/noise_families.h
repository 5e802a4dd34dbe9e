// Measured curves made the way instruments make them, for the fit's coverage tests and its
// benchmark: the exact model's curve (the truth) at a sweep of voltages, with one of four noise
// families on it.
//   a. independent Gaussian current noise (0.1 % of Isc);
//   b. (a) plus independent Gaussian voltage noise (0.02 % of Voc);
//   c. a flash's drift: current noise proportional to the reading (0.05-0.2 %), correlated along
//      the sweep with autocorrelation exp(-k/tau), tau from 2 points to 60 % of the points, plus
//      uniform voltage noise of +-0.05 % of the reading;
//   d. (a) with a few gross outliers (1 % of the points, at least 2, 30 to 100 times the noise).
// The instrument reads the voltage with its own error: the current belongs to the true voltage,
// the file shows the read one. Draws are our own (Box-Muller on a 64-bit Mersenne twister), so a
// fixed seed gives the same curves with every standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "data/measured_curve.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"

namespace velkid::testing_noise {

enum class NoiseFamily { kCurrent, kCurrentAndVoltage, kFlashDrift, kOutliers };
inline constexpr NoiseFamily kNoiseFamilies[] = {NoiseFamily::kCurrent,
                                                 NoiseFamily::kCurrentAndVoltage,
                                                 NoiseFamily::kFlashDrift, NoiseFamily::kOutliers};
inline const char* NoiseFamilyName(NoiseFamily family) {
  switch (family) {
    case NoiseFamily::kCurrent:
      return "a current";
    case NoiseFamily::kCurrentAndVoltage:
      return "b current+voltage";
    case NoiseFamily::kFlashDrift:
      return "c flash drift";
    case NoiseFamily::kOutliers:
      return "d outliers";
  }
  return "?";
}

class Draws {
 public:
  explicit Draws(std::uint64_t seed) : engine_(seed) {}
  double Uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53; }
  double Gaussian() {
    const double u1 = Uniform(), u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
  std::size_t Index(std::size_t count) {
    return static_cast<std::size_t>(Uniform() * static_cast<double>(count)) % count;
  }

 private:
  std::mt19937_64 engine_;
};

// The devices the targets name: single cells and modules of 36 to 144 cells (n 1 to 200 in the
// window's units), good and poor, bright and dim.
struct Device {
  const char* label;
  CellParameters cell;
};
inline const std::vector<Device>& Devices() {
  static const std::vector<Device> devices = {
      {"cell good bright", {1, 0.035, 0.3, 5000, 1e-12, 1.2, 300}},
      {"cell poor bright", {1, 0.035, 2.0, 150, 1e-9, 1.8, 300}},
      {"cell good dim", {1, 0.0035, 0.3, 5000, 1e-12, 1.2, 300}},
      {"wafer Rs 0", {243, 0.04, 0.0, 2000, 1e-13, 1.0, 300}},
      {"module 36 good", {156, 0.035, 0.2, 4000, 1e-12, 36 * 1.1, 300}},
      {"module 60 poor", {156, 0.035, 0.9, 200, 1e-10, 60 * 1.5, 300}},
      {"module 72 dim", {156, 0.0035, 0.35, 3000, 1e-12, 72 * 1.2, 300}},
      {"module 144 bright", {80, 0.04, 1.0, 8000, 1e-11, 144 * 1.3, 320}},
  };
  return devices;
}

// count points from -0.05 Voc to 1.02 Voc, in sweep order, with the family's noise.
inline std::vector<MeasuredPoint> NoisyCurve(const CellParameters& cell, std::size_t count,
                                             NoiseFamily family, Draws& draws) {
  const ExactModel model(cell);
  const ExactFigures figures = model.Figures();
  const double voc = figures[ExactFigure::Voc].value;
  const double isc = std::abs(figures[ExactFigure::Isc].value);
  const double sigmaA = 1e-3 * isc;
  // The flash's drift: its size and its correlation length for this curve.
  const double drift = 5e-4 * std::pow(4.0, draws.Uniform());
  const double tau = 2.0 * std::pow(0.3 * static_cast<double>(count), draws.Uniform());
  const double rho = std::exp(-1.0 / tau);
  double ar = draws.Gaussian();
  std::vector<MeasuredPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = voc * (-0.05 + 1.07 * static_cast<double>(i) / (count - 1.0));
    double I = model.CurrentAt(V).value, readV = V;
    switch (family) {
      case NoiseFamily::kCurrent:
      case NoiseFamily::kOutliers:
        I += sigmaA * draws.Gaussian();
        break;
      case NoiseFamily::kCurrentAndVoltage:
        I += sigmaA * draws.Gaussian();
        readV += 2e-4 * voc * draws.Gaussian();
        break;
      case NoiseFamily::kFlashDrift:
        if (i > 0) ar = rho * ar + std::sqrt(1.0 - rho * rho) * draws.Gaussian();
        I *= 1.0 + drift * ar;
        readV *= 1.0 + 5e-4 * (2.0 * draws.Uniform() - 1.0);
        break;
    }
    points.push_back({readV, I, i + 1});
  }
  if (family == NoiseFamily::kOutliers) {
    const std::size_t outliers = std::max<std::size_t>(2, count / 100);
    for (std::size_t j = 0; j < outliers; ++j) {
      const double size = (30.0 + 70.0 * draws.Uniform()) * sigmaA;
      points[draws.Index(count)].I += draws.Uniform() < 0.5 ? -size : size;
    }
  }
  return points;
}

}  // namespace velkid::testing_noise
