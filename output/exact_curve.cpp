/*
 * Samples the model at all the voltages in one call, scales the currents to mA and cuts the points
 * into runs, so that no line spans a voltage without a current.
 */
#include "output/exact_curve.h"

#include <array>

#include "model/units.h"

namespace velkid {

std::vector<std::vector<plot::SeriesPoint>> ExactCurvePieces(const CellParameters& cell) {
  std::array<double, kExactCurvePoints> voltages;
  for (std::size_t i = 0; i < voltages.size(); ++i) voltages[i] = ExactCurveVoltage(i);
  std::array<ExactValue, kExactCurvePoints> currents;
  ExactModel(cell).Curve(voltages, currents);

  std::vector<std::vector<plot::SeriesPoint>> pieces;
  bool inPiece = false;
  for (std::size_t i = 0; i < voltages.size(); ++i) {
    if (!currents[i].exists()) {
      // The next existing current opens a new piece; a longer gap adds no empty ones.
      inPiece = false;
      continue;
    }
    if (!inPiece) pieces.emplace_back();
    inPiece = true;
    pieces.back().push_back({voltages[i], currents[i].value * kMilliScale});
  }
  return pieces;
}

}  // namespace velkid
