#!/usr/bin/env bash
# Differential check of velkid-cli: a generated batch of START, CLEAR and Save As commands run
# with the fast current scan (the default) and with the exhaustive one (--literal) must give
# byte-identical result lines and byte-identical saved listings.
#
#   differential.sh VELKID_CLI [SETS] [SEED]
#
# VELKID_CLI_RUNNER, when set, is put before the program (a qemu-user command for a cross-built
# velkid-cli); VELKID_CORPUS_OUT, when set, names a directory that receives the commands, both
# outputs and the saved listings, for comparing builds with each other.
#
# The cells are drawn so that the exhaustive scan stays cheap whatever the curve does:
#  - small cells that find a point at every voltage (the start lies below the first solution,
#    one step moves I - ZModel by far less than the band, and the curve climbs less than 5e-4 A);
#  - cells whose scans start at most 80 steps below the 0.01 ceiling (a negative photocurrent),
#    with any other parameters: realistic, extreme, special values, both signs of n and Jo.
set -u
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
sets="${2:-300}"
seed="${3:-20240611}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fast" "$work/literal"

awk -v sets="$sets" -v seed="$seed" '
  # Park-Miller generator: the same numbers from every awk.
  function next_int() { state = (16807 * state) % 2147483647; return state }
  function uniform(a, b) { return a + (b - a) * (next_int() / 2147483647) }
  function log_uniform(a, b) { return exp(uniform(log(a), log(b))) }
  function chance(p) { return uniform(0, 1) < p }
  function pick(list,    n, items) { n = split(list, items, " "); return items[1 + int(uniform(0, n))] }
  function text(x) { return chance(0.5) ? sprintf("%.17g", x) : sprintf("%.6g", x) }
  BEGIN {
    state = seed % 2147483646 + 1
    q = 1.602e-19; k = 1.381e-23
    for (i = 0; i < sets; i++) {
      if (chance(0.4)) {
        # Small cell: a gentle diode (c * 1.6 V keeps Id below 1e-6 A) and a shunt large enough
        # for the first solution to lie above the first scan start.
        S = log_uniform(1e-3, 10); JphS = log_uniform(1e-8, 1e-4)
        I0 = log_uniform(1e-30, 1e-15); T = uniform(200, 400)
        cmax = log(1e-6 / I0) / 1.6; c = uniform(cmax / 4, cmax); n = q / (c * k * T)
        Rsh = log_uniform(0.4 / JphS, 1e10)
        Rs = chance(0.2) ? 0 : log_uniform(1e-3, 1e4)
        Jph = text(JphS / S); Jo = text(I0 / S); Rs = text(Rs); Rsh = text(Rsh)
        n = text(n); T = text(T); S = text(S)
      } else {
        # Start just below the ceiling.
        S = log_uniform(1e-3, 1e3); JphS = -(0.005 - log_uniform(1e-9, 4e-7))
        Jph = sprintf("%.17g", JphS / S); S = sprintf("%.17g", S)
        kind = int(uniform(0, 3))
        if (kind == 0) {
          Rs = text(chance(0.2) ? 0 : log_uniform(1e-3, 100)); Rsh = text(log_uniform(10, 1e8))
          Jo = text(log_uniform(1e-16, 1e-8)); T = text(uniform(200, 400))
          n = text(chance(0.3) ? log_uniform(1e-3, 0.05) : uniform(0.7, 3))
        } else if (kind == 1) {
          Rs = text(chance(0.2) ? 0 : log_uniform(1e-300, 1e250)); Rsh = text(log_uniform(1e-300, 1e300))
          Jo = text(chance(0.1) ? 0 : log_uniform(1e-300, 1e300)); T = text(log_uniform(1e-300, 1e300))
          n = text(chance(0.05) ? 0 : log_uniform(1e-300, 1e300))
        } else {
          Rs = pick("0 -0 5e-324 1e-9 1 10 1e3 1e9 1e300")
          Rsh = pick("5e-324 1e-300 1e-3 1 100 50000 1e30 1.7976931348623157e308")
          Jo = pick("0 5e-324 1e-300 1e-20 1e-13 1 3 1e5 1e9 1e300")
          n = pick("0 5e-324 1e-300 0.01 1 2 1e3 1e300")
          T = pick("5e-324 1e-310 1 300 1e300")
        }
        if (chance(0.25)) n = "-" n
        if (chance(0.25)) Jo = "-" Jo
      }
      printf "start\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", S, Jph, Rs, Rsh, Jo, n, T
      if (chance(0.3)) printf "save\tlisting%d.txt\n", i
      if (chance(0.1)) print "clear"
    }
  }' >"$work/commands"

runner=(${VELKID_CLI_RUNNER:-})
(cd "$work/fast" && "${runner[@]}" "$cli" batch <../commands >../fast.out)
fast_status=$?
(cd "$work/literal" && "${runner[@]}" "$cli" batch --literal <../commands >../literal.out)
literal_status=$?
if [ -n "${VELKID_CORPUS_OUT:-}" ]; then
  mkdir -p "$VELKID_CORPUS_OUT" && cp -r "$work"/. "$VELKID_CORPUS_OUT"/
fi

failures=0
if [ "$fast_status" -ne 0 ] || [ "$literal_status" -ne 0 ]; then
  echo "FAIL: exit statuses fast $fast_status, literal $literal_status"; failures=$((failures + 1))
fi
if ! cmp -s "$work/fast.out" "$work/literal.out"; then
  echo "FAIL: the result lines differ; first difference (fast <, literal >):"
  diff "$work/fast.out" "$work/literal.out" | head -6
  failures=$((failures + 1))
fi
if ! diff -r "$work/fast" "$work/literal" >/dev/null; then
  echo "FAIL: the saved listings differ:"; diff -rq "$work/fast" "$work/literal" | head -5
  failures=$((failures + 1))
fi
starts=$(grep -c '^start' "$work/fast.out")
with_points=$(awk -F'\t' '$1 == "start" && $11 > 0' "$work/fast.out" | wc -l)
with_exp=$(grep -c 'exp:' "$work/fast.out")
with_error=$(grep -c 'error:' "$work/fast.out")
saved=$(ls "$work/fast" | wc -l)
echo "differential: $starts STARTs ($with_points with points, $with_exp with exp reports," \
  "$with_error with an error report), $saved saved listings"
if [ "$starts" -ne "$sets" ]; then
  echo "FAIL: $starts result lines for $sets STARTs"; failures=$((failures + 1))
fi
if [ "$failures" -eq 0 ]; then echo "differential: fast and literal agree byte for byte"; exit 0; fi
exit 1
