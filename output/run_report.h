// What velkid-cli reports of one START for programs: the nine figure texts by name, how START
// ended, and every listed point, as one JSON object or as CSV.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/figure.h"
#include "output/json.h"

namespace velkid {

// A point of the listing: the sweep voltage V (V), the scanned current I (A) and its line.
struct ListedPoint {
  double V;
  double I;
  std::string line;
};

// The message boxes of one START, each text as shown (UTF-8, possibly quoting broken bytes).
struct RunBoxes {
  std::optional<std::string> error;      // the error report that ended START
  std::optional<std::string> message;    // the program's refusal of the parameter values
  std::optional<std::string> expReport;  // the run time's exp overflow report (START goes on)
};

// {"scan": {"Voc": "0.656", ..., "Rsc": "50009.968"[, "error"|"message": text][, "exp": text]},
//  "points": [{"V": -0.2, "I": -0.00500304000002968, "line": "-0.2     -5.00304000002968"},
//  ...]}. Further members go after these (JsonValue::Set).
JsonValue RunJson(const std::array<std::string, 9>& figures, const RunBoxes& boxes,
                  const std::vector<ListedPoint>& points);

// "V,I" and then one line "V,I" per point in volts and amperes, the numbers as in the JSON
// (shortest round-trip text, C locale), lines ended by LF.
std::string PointsCsv(const std::vector<ListedPoint>& points);

}  // namespace velkid
