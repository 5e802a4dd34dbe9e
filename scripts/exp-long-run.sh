#!/usr/bin/env bash
# The long check of the model's exp against MPFR at 256 bits (and, on x86, how often glibc's
# x87 expl is not the nearest value):
#   scripts/exp-long-run.sh [ARGUMENTS] [SEED]      (default 10^7 arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELKID_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target velkid_exp_long_run >/dev/null
"$build/tests/velkid_exp_long_run" "${1:-10000000}" "${2:-20261216}"
