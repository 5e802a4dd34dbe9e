// The model's exact curve as the chart draws it: the 1,801 voltages of the voltage axis
// (-0.2 V to 1.6 V by 1 mV) with their exact currents in mA, split where a current is missing.
#pragma once

#include <vector>

#include "model/exact/exact_solution.h"
#include "output/plot_geometry.h"

namespace velkid {

std::vector<std::vector<plot::SeriesPoint>> ExactCurvePieces(const CellParameters& cell);

}  // namespace velkid
