// The junction model of the exact solver, written once for every arithmetic of its tiers
// (double, double-double, MPFR): the constants of the single-diode equation in the number type
// of the tier.
#pragma once

#include "model/parameters/cell_parameters.h"
#include "model/scan/run.h"

namespace velkid {

// The thermal voltage n·k·T/q, V, as the model forms it: k/q first, then T, then n, since n·k
// alone falls into the denormals for a tiny n (n = 1e-300 with T = 3e302 made Vt 7 % small).
inline double ThermalVoltage(double n, double T) {
  return n * ((kBoltzmann / kElementaryCharge) * T);
}

// The same in the number type Num, number(d) giving the double d in it: the cell's own Vt where
// it gives one whole, else (k/q)·T·n.
template <class Num, class Number>
Num ThermalVoltageOf(const CellParameters& cell, const Number& number) {
  if (cell.Vt > 0.0) return number(cell.Vt);
  return number(kBoltzmann) / number(kElementaryCharge) * cell.T * cell.n;
}

}  // namespace velkid
