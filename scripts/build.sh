#!/usr/bin/env bash
# Configures and builds Velkid in build/ (or $VELKID_BUILD_DIR) on $VELKID_JOBS parallel jobs (all
# processors by default). Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_BUILD_DIR:-$root/build}"
# A compiler cache, where one is installed, keeps rebuilds of unchanged sources short.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"${VELKID_JOBS:-$(nproc)}"
