#!/usr/bin/env bash
# Start-up time of the window and of velkid-cli, timed as whole processes with hyperfine:
#   scripts/startup-time.sh [OTHER_BUILD_DIR]
# The window is velkid_startup (the application, ended as soon as its window is up) on Qt's
# offscreen platform; velkid-cli prints its help. Builds both in build/ (VELKID_BUILD_DIR). With
# another build directory that has both built (of an older commit, say), its programs are timed
# in the same run, for a comparison on equal terms. Installs hyperfine when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELKID_BUILD_DIR:-build}"
other="${1:-}"

if ! command -v hyperfine >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends hyperfine
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target velkid_startup velkid-cli >/dev/null

for dir in "$build" $other; do
  for program in app/velkid_startup cli/velkid-cli; do
    if [ ! -x "$dir/$program" ]; then
      echo "startup-time: $dir/$program is not built" >&2
      exit 1
    fi
  done
done

export QT_QPA_PLATFORM=offscreen
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
window=() cli=()
for dir in "$build" $other; do
  window+=(-n "window ($dir)" "$dir/app/velkid_startup")
  cli+=(-n "velkid-cli ($dir)" "$dir/cli/velkid-cli --help")
done
hyperfine -N --warmup 5 --runs "${VELKID_RUNS:-40}" "${window[@]}"
hyperfine -N --warmup 5 --runs "${VELKID_RUNS:-100}" "${cli[@]}"
