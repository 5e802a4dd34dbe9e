#!/usr/bin/env bash
# The long comparison of the fast scan with the exhaustive one, outside ctest: the Regions corpus
# of the differential tests (n and Jo of opposite signs, huge Rs, Jo or Jph * S, negative n) with
# a larger step budget per parameter set, and optionally the whole STARTs of the parameter sets
# that once stepped for minutes, through velkid-cli with and without --literal (minutes each).
# Prints the tally of sets and regions of every shard and the mismatches; exits 1 on a mismatch.
#
#   scripts/compare-scans.sh [-b STEPS] [-n SETS] [-s SEED] [-r]
#     -b  exhaustive steps a parameter set may take (default 3000000, about a second)
#     -n  sets per shard, 12 shards (default 50)
#     -s  seed of the generator (default 1)
#     -r  also compare the formerly slow STARTs (Jo 1e308, Jo -1e-13, Rs 1e308: minutes each)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_BUILD_DIR:-$root/build}"
budget=3000000 sets=50 seed=1 rows=0
while getopts "b:n:s:rh" option; do
  case "$option" in
    b) budget="$OPTARG" ;;
    n) sets="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    r) rows=1 ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkid_fast_scan_differential velkid-cli >/dev/null

status=0
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "compare-scans: Regions corpus, $sets sets per shard, budget $budget steps, seed $seed"
if ! VELKID_REGION_BUDGET="$budget" VELKID_REGION_SETS="$sets" VELKID_REGION_SEED="$seed" \
    "$build/tests/velkid_fast_scan_differential" --gtest_filter='Shards/Regions.*' >"$log" 2>&1; then
  status=1
  grep -A8 "Failure" "$log" || true
fi
grep "^regions shard" "$log" || true
awk '/^regions shard/ {
       sets += $4; drawn += $7; opp += $11; rs += $15; i0 += $19; jph += $24; n += $28;
       pts += $31; rep += $33; err += $38 }
     END { printf "compare-scans: %d sets (of %d drawn): opposite signs %d, Rs > 1e100 %d, " \
                  "|I0| > 1e11 %d, |Jph S| > 1e11 %d, n < 0 %d; with points %d, reports %d, " \
                  "errors %d\n", sets, drawn, opp, rs, i0, jph, n, pts, rep, err }' \
  <(sed 's/[;,]//g' "$log")
echo "compare-scans: mismatching shards: $(grep -c '^\[  FAILED  \] Shards' "$log" || true)"

if ((rows)); then
  cli="$build/cli/velkid-cli"
  for row in "0.5 0.01 10 50000 1e308 1 300" "0.5 0.01 10 50000 -1e-13 1 300" \
             "0.5 0.01 1e308 50000 1e-13 1 300"; do
    # shellcheck disable=SC2086
    fast="$("$cli" --listing - $row 2>&1 || true)"
    start=$SECONDS
    # shellcheck disable=SC2086
    literal="$("$cli" --literal --listing - $row 2>&1 || true)"
    if [[ "$fast" == "$literal" ]]; then
      echo "compare-scans: START $row: identical ($((SECONDS - start)) s exhaustive)"
    else
      echo "compare-scans: START $row: DIFFERS"
      diff <(echo "$fast") <(echo "$literal") | head -20
      status=1
    fi
  done
fi
exit "$status"
