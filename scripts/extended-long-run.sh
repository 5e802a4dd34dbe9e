#!/usr/bin/env bash
# The long differential run of the extended arithmetic against the x87 unit (x86-64 only):
#   scripts/extended-long-run.sh [OPERATIONS] [SEED]      (default 10^8 operations)
# Builds velkid_extended_long_run in ${VELKID_BUILD_DIR:-build} and runs it; exits non-zero on a
# mismatch of bits or flags.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELKID_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target velkid_extended_long_run >/dev/null
"$build/tests/velkid_extended_long_run" "${1:-100000000}" "${2:-20261216}"
