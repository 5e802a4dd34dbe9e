// A fixed draw of cells, log-uniform over the parameters of real cells and modules: about one in
// twenty has Rs·Jph·S thousands of thermal voltages, where the short-circuit and maximum power
// currents are small differences of the light and diode currents. The exact solver's tests and
// its benchmark draw the same cells.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "model/parameters/cell_parameters.h"

namespace velkid {

inline std::vector<CellParameters> RandomCellDraw(int count) {
  std::mt19937_64 random(20270101);
  auto logUniform = [&](double lo, double hi) {
    return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(random));
  };
  std::vector<CellParameters> cells;
  for (int i = 0; i < count; ++i) {
    CellParameters c;
    c.S = logUniform(-1, 3);
    c.Jph = logUniform(-4, -1.3);
    c.Rs = logUniform(-3, 3);
    c.Rsh = logUniform(0, 6);
    c.Jo = logUniform(-20, -6);
    c.n = std::uniform_real_distribution<double>(0.5, 3)(random);
    c.T = std::uniform_real_distribution<double>(200, 400)(random);
    cells.push_back(c);
  }
  return cells;
}

}  // namespace velkid
