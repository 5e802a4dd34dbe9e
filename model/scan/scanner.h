// The two ways of scanning the currents of one voltage, as a START chooses them.
#pragma once

#include <memory>

#include "model/scan/sweep.h"

namespace velkid {

enum class ScanMethod {
  kFast,        // the fast scan (the default): the exhaustive scan's result from a few probes
  kExhaustive,  // every 1e-08 A step in turn (velkid-cli --literal)
};

std::unique_ptr<Scanner> MakeScanner(ScanMethod method);

}  // namespace velkid
