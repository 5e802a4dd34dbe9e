/*
 * Builds the scanner for a method; any value but kExhaustive gets the fast one.
 */
#include "model/scan/scanner.h"

#include "model/scan/fast_scan.h"

namespace velkid {

std::unique_ptr<Scanner> MakeScanner(ScanMethod method) {
  if (method == ScanMethod::kExhaustive) return std::make_unique<ExhaustiveScanner>();
  return std::make_unique<FastScanner>();
}

}  // namespace velkid
