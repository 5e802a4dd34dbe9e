#!/bin/sh
# Builds the fit picture tool if needed and runs it under a virtual X server: opens FILE through
# ファイル > 測定データを開く and writes data.png, fit-dialog.png, model.png and screen.png into
# OUT-DIR (see tools/fit_shot_tool.cpp).
#   scripts/fit-screenshots.sh OUT-DIR FILE
# Environment: VELKID_BUILD_DIR (default <repo>/build).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELKID_BUILD_DIR:-"$ROOT/build"}
if [ $# -ne 2 ]; then
  echo "usage: scripts/fit-screenshots.sh OUT-DIR FILE" >&2
  exit 2
fi
OUT=$1
FILE=$2

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G "Unix Makefiles" >/dev/null
fi
cmake --build "$BUILD" -j2 --target velkid_fit_shot >/dev/null
mkdir -p "$OUT"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/tools/velkid_fit_shot" "$OUT" "$FILE"
ls "$OUT"/data.png "$OUT"/fit-dialog.png "$OUT"/model.png "$OUT"/screen.png
