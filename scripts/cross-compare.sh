#!/usr/bin/env bash
# The same digits from every build: the CLI's differential corpus (START, CLEAR and Save As, with
# the fast and the exhaustive scan) run by velkid-cli from four builds, whose batch outputs and
# saved listings must agree byte for byte:
#   x86-64 GCC (build/), x86-64 Clang (build-clang/), aarch64 and s390x (cross-built, run under
#   qemu-user).
#   scripts/cross-compare.sh [SETS] [SEED]       SETS = 300, SEED = the corpus's own by default
# VELKID_COMPARE_BUILDS limits the builds (e.g. "gcc clang aarch64"); VELKID_REFERENCE_CLI names
# one more velkid-cli (any build, e.g. an older one) whose output is compared and listed START by
# START. Builds what is missing first. Prints one line per build and exits 1 on any difference.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
sets="${1:-300}"
seed="${2:-}"
read -r -a builds <<<"${VELKID_COMPARE_BUILDS:-gcc clang aarch64 s390x}"
jobs="${VELKID_JOBS:-2}"
out="$root/build-compare"
rm -rf "$out"
mkdir -p "$out"

# The velkid-cli command of a build, built first.
command_of() {
  case "$1" in
    gcc)
      cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build build -j"$jobs" --target velkid-cli >/dev/null && echo "$root/build/cli/velkid-cli" ;;
    clang)
      cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DVELKID_BENCH=OFF >/dev/null &&
        cmake --build build-clang -j"$jobs" --target velkid-cli >/dev/null &&
        echo "$root/build-clang/cli/velkid-cli" ;;
    aarch64 | s390x)
      VELKID_JOBS="$jobs" bash scripts/cross-build.sh "$1" velkid-cli 2>/dev/null | tail -1 ;;
    reference) echo "$VELKID_REFERENCE_CLI" ;;
    *) echo "cross-compare: unknown build $1" >&2; return 1 ;;
  esac
}

# Runs the corpus with one build into $out/NAME.
run_corpus() {
  local name="$1" command
  command="$(command_of "$name")" || { echo "cross-compare: $name: build failed"; return 1; }
  local program="${command##* }" runner="${command% *}"
  [ "$runner" = "$command" ] && runner=""
  VELKID_CLI_RUNNER="$runner" VELKID_CORPUS_OUT="$out/$name" \
    bash tests/cli/differential.sh "$program" "$sets" $seed >"$out/$name.log" 2>&1
  local status=$?
  echo "cross-compare: $name: $(tail -1 "$out/$name.log")"
  return $status
}

# The batch outputs and listings of two runs: nothing when they agree.
differences() {
  local a="$out/$1" b="$out/$2"
  {
    cmp -s "$a/fast.out" "$b/fast.out" || echo "fast.out"
    cmp -s "$a/literal.out" "$b/literal.out" || echo "literal.out"
    diff -rq "$a/fast" "$b/fast" >/dev/null || echo "fast listings"
    diff -rq "$a/literal" "$b/literal" >/dev/null || echo "literal listings"
  } | paste -sd, -
}

failures=0
for build in "${builds[@]}"; do run_corpus "$build" || failures=$((failures + 1)); done
first="${builds[0]}"
if [ -f "$out/$first/fast.out" ]; then
  starts=$(grep -c '^start' "$out/$first/fast.out")
  listings=$(find "$out/$first/fast" "$out/$first/literal" -type f | wc -l)
  for build in "${builds[@]:1}"; do
    differing="$(differences "$first" "$build")"
    if [ -z "$differing" ]; then
      echo "cross-compare: $build agrees with $first byte for byte ($starts STARTs, fast and" \
        "exhaustive; $listings saved listings)"
    else
      echo "cross-compare: FAIL: $build differs from $first in: $differing"
      failures=$((failures + 1))
    fi
  done
fi

# An older or other build: every START whose result line differs, by its number in the corpus.
if [ -n "${VELKID_REFERENCE_CLI:-}" ] && run_corpus reference; then
  differing="$(differences "$first" reference)"
  if [ -z "$differing" ]; then
    echo "cross-compare: the reference agrees with $first byte for byte"
  else
    echo "cross-compare: the reference differs from $first in: $differing"
    awk '/^start/ {print ++n ": " $0}' "$out/$first/fast.out" >"$out/numbered.new"
    awk '/^start/ {print ++n ": " $0}' "$out/reference/fast.out" >"$out/numbered.reference"
    diff "$out/numbered.reference" "$out/numbered.new" | grep '^[<>]' | head -40
  fi
fi

if [ "$failures" -eq 0 ]; then echo "cross-compare: all builds agree"; exit 0; fi
echo "cross-compare: $failures failures"
exit 1
