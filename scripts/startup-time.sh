#!/usr/bin/env bash
# Start-up time of the window and of velkid-cli, timed as whole processes with hyperfine:
#   scripts/startup-time.sh [OTHER_BUILD_DIR]
# The window is velkid_startup (the application, ended as soon as its window is up) on Qt's
# offscreen platform. velkid-cli is timed in the modes that must start like a command-line tool,
# 15 ms at most on an idle machine: --help, START with the defaults (human, --json and
# --reference), batch at once at the end of its input, and batch with one START; a process that
# does nothing is timed as this machine's floor. Builds both in build/ (VELKID_BUILD_DIR). With
# another build directory that has both built (of an older commit, say), its programs are timed
# in the same runs, for a comparison on equal terms. Ends with the median of every command and
# its mean processor time (user and system), which a busy machine disturbs less.
# Installs hyperfine when it is missing.
# VELKID_RUNS sets the runs of each command (default 40 for the window, 100 for velkid-cli).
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
  for program in tools/velkid_startup cli/velkid-cli; do
    if [ ! -x "$dir/$program" ]; then
      echo "startup-time: $dir/$program is not built" >&2
      exit 1
    fi
  done
done

export QT_QPA_PLATFORM=offscreen
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch"
printf 'start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300\n' >"$scratch/start.batch"

# time NAME MODE(-N or "") RUNS COMMAND-ARGUMENTS... : one hyperfine run of a command of every
# build directory ("@" stands for the build directory).
time_command() {
  local name="$1" mode="$2" runs="$3" commands=()
  shift 3
  for dir in "$build" $other; do
    commands+=(-n "$name ($dir)" "${*//@/$dir}")
  done
  hyperfine $mode --warmup 5 --runs "$runs" --export-json "$scratch/$name.json" "${commands[@]}"
}
time_command window -N "${VELKID_RUNS:-40}" @/tools/velkid_startup
cli_runs="${VELKID_RUNS:-100}"
# The floor on this machine: a process that does nothing.
hyperfine -N --warmup 5 --runs "$cli_runs" --export-json "$scratch/bare.json" -n "bare process (true)" \
  "$(command -v true)"
time_command "velkid-cli --help" -N "$cli_runs" @/cli/velkid-cli --help
time_command "velkid-cli" -N "$cli_runs" @/cli/velkid-cli
time_command "velkid-cli --json" -N "$cli_runs" @/cli/velkid-cli --json
time_command "velkid-cli --reference" -N "$cli_runs" @/cli/velkid-cli --reference
# hyperfine -N gives the program an empty standard input: batch starts and ends at once.
time_command "velkid-cli batch" -N "$cli_runs" @/cli/velkid-cli batch
# Through a shell, whose own start hyperfine measures and takes off.
time_command "velkid-cli batch, one START" "" "$cli_runs" "@/cli/velkid-cli batch < $scratch/start.batch"

echo
echo "Medians:"
/usr/bin/python3 - "$scratch"/*.json <<'PY'
import json, sys
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        cpu = (result["user"] + result["system"]) * 1000
        print(f"  {result['median'] * 1000:7.1f} ms  {result['command']}"
              f"  (min {result['min'] * 1000:.1f}, processor time {cpu:.1f},"
              f" {len(result['times'])} runs)")
PY
