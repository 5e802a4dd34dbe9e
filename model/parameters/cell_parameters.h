// The seven cell parameters of START together, in the order the window shows them (S, Jph, Rs,
// Rsh, Jo, n, T) and in its units. The exact solver takes them, and the tests, the benchmarks and
// the fuzz targets carry cells as them; START itself keeps them among the window's working fields
// (CellFields).
#pragma once

#include <array>

#include "model/parameters/cell_fields.h"

namespace velkid {

struct CellParameters {
  double S = 0.0;    // cell area, cm^2
  double Jph = 0.0;  // photocurrent density, A/cm^2
  double Rs = 0.0;   // series resistance, Ohm
  double Rsh = 0.0;  // shunt resistance, Ohm
  double Jo = 0.0;   // diode saturation current density, A/cm^2
  double n = 0.0;    // diode ideality factor
  double T = 0.0;    // absolute temperature, K
  // The thermal voltage n·k·T/q given whole, V, or 0: the exact solver forms it from n and T.
  // (Python's parameter sets give it as nNsVth; the model's product of n, k/q and T is not that
  // double exactly, and a last digit of Vt moves a point near the open circuit by hundreds.)
  double Vt = 0.0;

  // The seven in the window's order.
  constexpr std::array<double, 7> Values() const { return {S, Jph, Rs, Rsh, Jo, n, T}; }
};

// The seven as START stored them in the working fields.
constexpr CellParameters ParametersOf(const CellFields& f) {
  return {f.S, f.Jph, f.Rs, f.Rsh, f.Jo, f.n, f.T};
}

// Working fields holding the seven, every other field 0.0 as in a freshly created window.
constexpr CellFields FieldsOf(const CellParameters& p) {
  CellFields f;
  f.S = p.S, f.Jph = p.Jph, f.Rs = p.Rs, f.Rsh = p.Rsh, f.Jo = p.Jo, f.n = p.n, f.T = p.T;
  return f;
}

}  // namespace velkid
