// The "exact" member of velkid-cli --json --reference: the model's nine figures by name in the
// window's units, null where a figure does not exist, with the reason under "why"; the exact
// chords through the scan's chord points ("RocChord", "RscChord", null with a reason where the
// scan drew no chord); and under "scanState" how START came to each scan text:
//   {"Voc": 0.654961561655695, ..., "Rsc": 50009.9666000077, "RocChord": 12.86..., "RscChord":
//    50009.96..., "scanState": {"Voc": "computed", ..., "Rsc": "computed"}}
//   {"Voc": 0.000651..., "Pmax": null, ..., "why": {"Pmax": "...", ...}, "scanState": {...}}
// A scan state is "computed", "from an earlier START" (computed from figures an earlier START
// left, as FF from an old Voc), "not found", "error" (its computation raised START's error),
// "not reached" (the error came first) or "refused" (START computed nothing).
#pragma once

#include "model/exact/exact_solution.h"
#include "output/exact_table.h"
#include "output/json.h"

namespace velkid {

JsonValue ExactJson(const ExactFigures& exact, const ExactChords& chords, const ScanColumn& scan);

}  // namespace velkid
