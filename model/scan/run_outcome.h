// How a START ended short of its figures, as kinds: why it refused its parameters, or the
// trapping condition that ended it and where. The session's typed result of a START
// (session/run_result.h) holds them; the output layer words them for every face.
#pragma once

#include <optional>
#include <string>

#include "model/error.h"
#include "model/figure.h"
#include "model/scan/run.h"

namespace velkid {

// Why START did not compute with the parameters.
enum class RefusalKind {
  kNotANumber,    // a text does not read as a number; its text is kept (the window's error report)
  kBeyondDouble,  // a text reads, but its value overflows a double (the overflow error report)
  kOutOfRange,    // S, T or Rsh not above 0, or Rs below 0 (the window's plain message)
  kUndecidable,   // the scan cannot advance from its first current, or the sweep would step
                  // beyond the stepping limit (model/scan/scan_bound.h; the same plain message)
};

struct Refusal {
  RefusalKind kind;
  // The parameter refused: the text that did not read, or the first value out of range in the
  // order of the checks (Rsh, Rs, T, S). None for an undecidable sweep.
  std::optional<Parameter> parameter;
  // The refused text, with kNotANumber and kBeyondDouble: whole up to 64 KiB, a longer one by its
  // first and last 2000 bytes around "…" (model/parameters/quoted_text.h).
  std::string text;
};

// A trapping condition that ended START after its parameters were taken.
struct ComputationError {
  FpErrorKind kind;
  ErrorSite site;
  std::optional<Figure> figure;  // with ErrorSite::kFigure
  // The sweep voltage V (V) of the scan or found point where it happened; none during the set-up
  // (I0, Istart) and at FF and Eta after the sweep.
  std::optional<double> voltage;
};

}  // namespace velkid
