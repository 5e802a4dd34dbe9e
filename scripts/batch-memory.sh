#!/usr/bin/env bash
# Peak memory of `velkid-cli batch` against the length of its longest input line, measured with
# /usr/bin/time -v (maximum resident set size). Each case is one long line; the peak above that
# of a one-line run must stay within 2 x the line's length for every kind of line: reading a line
# costs up to that (the string doubles as it grows), and nothing after it may cost more. The
# longest field of a line becomes the line itself, a refusal quotes a text beyond 64 KiB by its
# first and last 2000 bytes, and a save refuses a name of PATH_MAX bytes or more before copying
# it. FACTOR is in tenths: 20 allows 2.0 x.
#
#   bash scripts/batch-memory.sh path/to/velkid-cli [MEGABYTES]
set -u
cli="$1"
megabytes="${2:-4}"
size=$((megabytes * 1000000))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The resident set of one run moves by a few hundred kB from run to run (which pages of the
# program and its libraries happen to be touched), as much as the margin of the tightest cases:
# each peak is the median of three runs.
peak_kb() {  # peak_kb INPUT-FILE
  local runs=()
  for _ in 1 2 3; do
    runs+=("$(/usr/bin/time -v "$cli" batch <"$1" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident/ {print $2}')")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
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
case_ "clear and TABs (many empty fields)" 20 "$n; sys.stdout.write('clear' + '\t' * n + '\n')"
case_ "clear with one long field" 20 "$n; sys.stdout.write('clear\t' + 'x' * n + '\n')"
case_ "start with too many short fields" 20 "$n; sys.stdout.write('start' + '\t1' * (n // 2) + '\n')"
case_ "unknown word of one long field" 20 "$n; sys.stdout.write('x' * n + '\n')"
case_ "many short lines" 20 "$n; sys.stdout.write('clear\n' * (n // 6))"
case_ "start with a number too long to convert" 20 "$n; sys.stdout.write('start\t0.5\t0.01\t10\t50000\t1e-13\t1\t3' + '0' * n + '\n')"
case_ "start with a long field that is no number" 20 "$n; sys.stdout.write('start\t' + 'x' * n + '\t0.01\t10\t50000\t1e-13\t1\t300\n')"
case_ "start with a long number among blanks" 20 "$n; sys.stdout.write('start\t0.5\t0.01\t10\t50000\t1e-13\t1\t' + ' ' * n + '300\n')"
case_ "save with a long path" 20 "$n; sys.stdout.write('save\t/nonexistent/' + 'a' * n + '\n')"
case_ "save with a long path of many folders" 20 "$n; sys.stdout.write('save\t' + 'a/' * (n // 2) + 'b\n')"

if [ "$failures" -eq 0 ]; then echo "batch memory: all cases within their limits"; exit 0; fi
echo "batch memory: $failures cases over their limits"; exit 1
