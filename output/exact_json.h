// The "exact" member of velkid-cli --json --reference: the model's nine figures by name in the
// window's units, null where a figure does not exist, with the reason under "why":
//   {"Voc": 0.654961561655695, ..., "Rsc": 50009.9666000077}
//   {"Voc": 0.000651..., "Isc": -0.0000651..., "Pmax": null, ..., "why": {"Pmax": "...", ...}}
#pragma once

#include "model/exact_solution.h"
#include "output/json.h"

namespace velkid {

JsonValue ExactJson(const ExactFigures& exact);

}  // namespace velkid
