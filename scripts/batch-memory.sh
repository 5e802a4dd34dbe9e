#!/usr/bin/env bash
# Peak memory of `velkid-cli batch` against the length of its longest input line, measured with
# /usr/bin/time -v (maximum resident set size). Each case is one long line; the peak above that
# of a one-line run must stay within FACTOR x the line's length: memory follows the length of a
# field, never the number of fields. FACTOR is in tenths: 21 allows 2.1 x.
#
#   bash scripts/batch-memory.sh path/to/velkid-cli [MEGABYTES]
set -u
cli="$1"
megabytes="${2:-4}"
size=$((megabytes * 1000000))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

peak_kb() {  # peak_kb INPUT-FILE
  /usr/bin/time -v "$cli" batch <"$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}

printf 'clear\n' >"$work/base"
base=$(peak_kb "$work/base")
echo "one-line run: ${base} kB"

# case LABEL FACTOR GENERATOR: the generator writes one line of about $size bytes.
case_() {
  local label="$1" factor="$2"
  python3 -c "$3" "$size" >"$work/in"
  local bytes peak extra limit
  bytes=$(wc -c <"$work/in")
  peak=$(peak_kb "$work/in")
  extra=$((peak - base))
  limit=$((factor * bytes / 10240))
  printf '%-44s line %9d B  peak %7d kB  above one-line run %7d kB = %s x line (limit %s x)\n' \
    "$label" "$bytes" "$peak" "$extra" "$(awk -v e="$extra" -v b="$bytes" 'BEGIN {printf "%.2f", e * 1024 / b}')" "$(awk -v f="$factor" 'BEGIN {printf "%.1f", f / 10}')"
  if [ "$extra" -gt "$limit" ]; then echo "FAIL: $label"; failures=$((failures + 1)); fi
}

n='import sys; n = int(sys.argv[1])'
case_ "clear and TABs (many empty fields)" 21 "$n; sys.stdout.write('clear' + '\t' * n + '\n')"
case_ "start with too many short fields" 21 "$n; sys.stdout.write('start' + '\t1' * (n // 2) + '\n')"
case_ "unknown word of one long field" 21 "$n; sys.stdout.write('x' * n + '\n')"
case_ "many short lines" 21 "$n; sys.stdout.write('clear\n' * (n // 6))"
# A parameter text is copied into the window's edit box; one that is no number is quoted whole
# by the error (which START builds in several steps), by the error report and by the answer line.
case_ "start with a number too long to convert" 90 "$n; sys.stdout.write('start\t0.5\t0.01\t10\t50000\t1e-13\t1\t3' + '0' * n + '\n')"
case_ "start with a long field that is no number" 90 "$n; sys.stdout.write('start\t' + 'x' * n + '\t0.01\t10\t50000\t1e-13\t1\t300\n')"
case_ "save with a long path" 90 "$n; sys.stdout.write('save\t/nonexistent/' + 'a' * n + '\n')"

if [ "$failures" -eq 0 ]; then echo "batch memory: all cases within their limits"; exit 0; fi
echo "batch memory: $failures cases over their limits"; exit 1
