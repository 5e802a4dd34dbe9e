#!/bin/sh
# Builds the screenshot tool if needed, runs the application through it under a virtual X server,
# presses START with the default parameters and saves a picture of the screen. Prints the PNG's
# path.
#   scripts/screenshot.sh [output.png]      (default: <build dir>/velkid-screenshot.png)
# Environment: VELKID_BUILD_DIR (default <repo>/build); VELKID_ABOUT=1 opens the About box and
# VELKID_SAVEAS=1 the Save As dialog before the picture is taken.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELKID_BUILD_DIR:-"$ROOT/build"}
OUT=${1:-"$BUILD/velkid-screenshot.png"}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G "Unix Makefiles" >/dev/null
fi
cmake --build "$BUILD" -j2 --target velkid_screenshot >/dev/null

case "$OUT" in /*) ;; *) OUT="$(pwd)/$OUT" ;; esac
mkdir -p "$(dirname "$OUT")"
rm -f "$OUT"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

set -- "$OUT"
[ "${VELKID_ABOUT:-0}" = 1 ] && set -- "$@" --about
[ "${VELKID_SAVEAS:-0}" = 1 ] && set -- "$@" --save-as
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$BUILD/tools/velkid_screenshot" "$@"

if [ ! -s "$OUT" ]; then
  echo "screenshot.sh: no picture was written" >&2
  exit 1
fi
echo "$OUT"
