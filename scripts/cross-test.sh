#!/usr/bin/env bash
# Runs the core and CLI tests of a cross-built Velkid under qemu-user, checks its batch answers and
# saved listings against the golden corpus (tests/golden), and compares the CLI's
# differential corpus (START, CLEAR and Save As; fast and exhaustive scan) byte for byte with the
# x86-64 build in ${VELKID_BUILD_DIR:-build}:
#   scripts/cross-test.sh ARCH [SETS]      ARCH = aarch64 or s390x, SETS = 300 by default
# Builds what is missing first (scripts/cross-build.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
arch="${1:-}"
sets="${2:-300}"
case "$arch" in
  aarch64 | s390x) ;;
  *) echo "usage: $0 aarch64|s390x [SETS]" >&2; exit 2 ;;
esac
failures=0

if [ -z "${VELKID_CROSS_TARGETS:-}" ]; then
  targets=(velkid-cli velkid_model_tests velkid_output_tests velkid_core_tests velkid_exp_tests)
else
  read -r -a targets <<<"$VELKID_CROSS_TARGETS"
fi
# The last line cross-build.sh prints runs the cross-built velkid-cli: its emulator part runs
# the test programs too.
command="$(bash scripts/cross-build.sh "$arch" "${targets[@]}" | tail -1)" || exit 1
runner="${command% *}"
build="build-$arch"

# GoogleTest programs run under the emulator ctest was configured with. The cases that run the
# model on two threads at once are left to the native builds: qemu-user takes many minutes over
# what takes a third of a second natively, and they check that no state is shared between threads,
# which the processor does not change.
for program in "${targets[@]}"; do
  [ "$program" = velkid-cli ] && continue
  echo "cross-test: $program"
  if ! $runner "$build/tests/$program" --gtest_brief=1 --gtest_filter='-*TwoThreads*' \
    >"$build/$program.log" 2>&1; then
    echo "FAIL: $program (see $build/$program.log)"; tail -5 "$build/$program.log"
    failures=$((failures + 1))
  fi
done

echo "cross-test: CLI end to end"
VELKID_CLI_RUNNER="$runner" bash tests/cli/cli_test.sh "$build/cli/velkid-cli" || failures=$((failures + 1))

echo "cross-test: golden corpus"
for mode in "" --literal; do
  VELKID_CLI_RUNNER="$runner" python3 tests/golden/golden_test.py "$build/cli/velkid-cli" $mode ||
    failures=$((failures + 1))
done

echo "cross-test: CLI differential corpus ($sets STARTs)"
rm -rf "$build/corpus"
VELKID_CLI_RUNNER="$runner" VELKID_CORPUS_OUT="$PWD/$build/corpus" \
  bash tests/cli/differential.sh "$build/cli/velkid-cli" "$sets" || failures=$((failures + 1))

host="${VELKID_BUILD_DIR:-build}"
if [ -x "$host/cli/velkid-cli" ]; then
  rm -rf "$host/corpus"
  VELKID_CORPUS_OUT="$PWD/$host/corpus" bash tests/cli/differential.sh "$host/cli/velkid-cli" \
    "$sets" >/dev/null
  if cmp -s "$host/corpus/fast.out" "$build/corpus/fast.out" &&
    cmp -s "$host/corpus/literal.out" "$build/corpus/literal.out" &&
    diff -r "$host/corpus/fast" "$build/corpus/fast" >/dev/null &&
    diff -r "$host/corpus/literal" "$build/corpus/literal" >/dev/null; then
    echo "cross-test: $arch and x86-64 agree byte for byte ($sets STARTs, $(ls "$build/corpus/fast" | wc -l) saved listings)"
  else
    echo "FAIL: $arch and x86-64 outputs differ"; diff "$host/corpus/fast.out" "$build/corpus/fast.out" | head -6
    failures=$((failures + 1))
  fi
else
  echo "cross-test: no x86-64 velkid-cli in $host/ to compare with"
fi

if [ "$failures" -eq 0 ]; then echo "cross-test: $arch passed"; exit 0; fi
echo "cross-test: $arch: $failures failures"; exit 1
