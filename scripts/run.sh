#!/bin/sh
# Starts Velkid: on the desktop when one is there ($DISPLAY or $WAYLAND_DISPLAY), else (a server
# without a screen) runs it under a virtual X server, presses START and saves a screenshot.
# Environment: VELKID_BUILD_DIR (default <repo>/build).
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=${VELKID_BUILD_DIR:-"$ROOT/build"}

if [ -x "$HERE/setup.sh" ]; then
  "$HERE/setup.sh"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G "Unix Makefiles" >/dev/null
  fi
  cmake --build "$BUILD" -j2 --target Velkid >/dev/null
  exec "$BUILD/app/Velkid"
fi

echo "run.sh: no display; running Velkid under Xvfb and taking a screenshot" >&2
exec "$HERE/screenshot.sh" "$@"
