// velkid-cli fit: the single-diode parameters fitted to a measured curve.
//
//   velkid-cli fit [--area S] [--temperature T] [--fix NAME=VALUE]... [--convention load|generator]
//                  [--json] FILE|-
#pragma once

#include <string>
#include <vector>

namespace velkid {

// The help of the fit command.
extern const char kFitUsage[];

// Runs the command on its arguments (those after "fit"); the exit status: 0 fitted, 1 the fit
// failed (or the output could not be written), 2 bad arguments, 3 unreadable data.
int RunFitCommand(const std::vector<std::string>& args);

}  // namespace velkid
