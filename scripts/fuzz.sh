#!/usr/bin/env bash
# Long fuzzing runs on a developer's machine. Configures a clang build with the libFuzzer targets
# in build-fuzz/ (or $VELKID_FUZZ_BUILD_DIR), builds them and runs each chosen target, all at
# once, for a number of inputs or seconds. New inputs collect in build-fuzz/fuzz-corpus/<target>/
# (seeded from tests/fuzz/corpus/<target>/), findings (crash-*, leak-*, timeout-*) and each
# target's log in fuzz-findings/. Exits 1 when a target found something.
#
#   scripts/fuzz.sh [-r RUNS | -t SECONDS] [TARGET...]  TARGET: str_to_float number_text batch scan
#
# Examples: scripts/fuzz.sh -r 10000000             (ten million inputs for each target)
#           nice -n 10 scripts/fuzz.sh -t 3600 batch  (one hour of the batch protocol)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_FUZZ_BUILD_DIR:-$root/build-fuzz}"
findings="$root/fuzz-findings"

limit=(-runs=1000000)
while getopts "r:t:h" option; do
  case "$option" in
    r) limit=(-runs="$OPTARG") ;;
    t) limit=(-max_total_time="$OPTARG") ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
((${#targets[@]})) || targets=(str_to_float number_text batch scan)

declare -A maxLength=([str_to_float]=8192 [number_text]=512 [batch]=4096 [scan]=72)
for target in "${targets[@]}"; do
  [[ -n "${maxLength[$target]:-}" ]] || { echo "fuzz: unknown target $target" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DVELKID_FUZZ=ON -DVELKID_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

mkdir -p "$findings"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$findings/$target"
  echo "fuzz: $target ${limit[*]}, log in $findings/$target.log"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$target" "${limit[@]}" -max_len="${maxLength[$target]}" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$findings/$target/" \
    "$corpus" "$root/tests/fuzz/corpus/$target" >"$findings/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then status=1; fi
  target="${targets[$i]}"
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$target.log" | tail -1)
  found=$(find "$findings/$target" -type f | wc -l)
  echo "fuzz: $target: ${executed:-?} inputs, $found findings"
  ((found == 0)) || status=1
done
exit "$status"
