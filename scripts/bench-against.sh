#!/usr/bin/env bash
# The benchmarks of this build beside another build's, in one run: the two velkid_bench programs
# take turns (ROUNDS rounds of 3 repetitions each), and the median CPU time of every benchmark is
# printed for both, with their ratio.
#   scripts/bench-against.sh OTHER_BUILD_DIR [FILTER] [ROUNDS]
# FILTER defaults to BM_StartDefaults (the default START, exhaustive and fast); the other build
# directory must have bench/velkid_bench built (of an older commit, say).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELKID_BUILD_DIR:-build}"
other="${1:?usage: scripts/bench-against.sh OTHER_BUILD_DIR [FILTER] [ROUNDS]}"
filter="${2:-BM_StartDefaults}"
rounds="${3:-3}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKID_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target velkid_bench >/dev/null
[ -x "$other/bench/velkid_bench" ] || { echo "bench-against: $other/bench/velkid_bench is not built" >&2; exit 1; }

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
for ((round = 0; round < rounds; ++round)); do
  for side in this other; do
    dir="$build"
    [ "$side" = other ] && dir="$other"
    # JSON, not CSV: Google Benchmark's CSV output aborts when benchmarks carry different counters.
    "$dir/bench/velkid_bench" --benchmark_filter="$filter" --benchmark_repetitions=3 \
      --benchmark_format=json >"$results/$side.$round.json" 2>/dev/null
  done
done
# Per benchmark: the median CPU time of each side over every repetition of every round.
python3 - "$results" "$build" "$other" <<'PY'
import glob, json, os, statistics, sys
rows = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    side = os.path.basename(path).split(".")[0]
    for row in json.load(open(path))["benchmarks"]:
        name = row["name"]
        if row.get("run_type") == "aggregate":
            continue
        entry = rows.setdefault(name, {"this": [], "other": [], "unit": row["time_unit"]})
        entry[side].append(float(row["cpu_time"]))
width = max([len(name) for name in rows] + [40])
print(f"{'benchmark':{width}} {sys.argv[2]:>14} {sys.argv[3]:>24} {'ratio':>7}")
for name, r in rows.items():
    a, b = statistics.median(r["this"]), statistics.median(r["other"])
    print(f"{name:{width}} {a:11.3f} {r['unit']:2} {b:21.3f} {r['unit']:2} {a / b:7.2f}")
PY
