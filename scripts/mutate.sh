#!/usr/bin/env bash
# Mutation check of the model: applies each single-edit mutant of scripts/mutants.txt, one at a
# time, to a copy of the source tree, builds the tests that cover model/ and runs the `unit`
# tests of the model, the fast scan and the core, then (if all pass) the `differential` label.
# A mutant is killed when a test fails (or the build fails); the table names the first failing
# test. Mutants marked "equivalent" are run too and must survive, for the reason given.
#
#   scripts/mutate.sh [WORK_DIR] [FIRST [LAST]]     (mutants numbered from 1 in file order)
#
# Exit status 0 when every mutant is killed or argued equivalent and survives, else 1.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d /tmp/velkid-mutate.XXXXXX)}
first=${2:-1}
last=${3:-9999}
mkdir -p "$work"
src="$work/src"
rm -rf "$src"
mkdir -p "$src"
(cd "$here" && git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T -) | tar -xf - -C "$src"

export CCACHE_BASEDIR="$work" CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
targets="velkid_model_tests velkid_fast_scan_tests velkid_core_tests velkid_fast_scan_differential velkid-cli"
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKID_BENCH=OFF >"$work/cmake.log" 2>&1 ||
  { echo "mutate: configuring failed (see $work/cmake.log)"; exit 2; }
build() { cmake --build "$work/build" -j2 --target $targets >"$work/build.log" 2>&1; }
run_label() {  # label regex -> 0 when all pass; sets $failed to the first failing test
  rm -f "$work/build/Testing/Temporary/LastTestsFailed.log"
  if ctest --test-dir "$work/build" -L "$1" ${2:+-R "$2"} -j2 --stop-on-failure --timeout 900 \
    >"$work/ctest.log" 2>&1; then return 0; fi
  failed=$(sed -n '1s/^[0-9]*://p' "$work/build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)
  failed=${failed:-"ctest (see $work/ctest.log)"}
  return 1
}
build || { echo "mutate: the unmutated tree does not build (see $work/build.log)"; exit 2; }
run_label unit '^velkid_(model|fast_scan|core)_tests\.' ||
  { echo "mutate: the unmutated tree fails $failed"; exit 2; }

status=0
n=0
printf '| # | file | edit | result |\n|---|---|---|---|\n'
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  n=$((n + 1))
  [ "$n" -lt "$first" ] || [ "$n" -gt "$last" ] && continue
  file=${line%% ||| *}; rest=${line#* ||| }
  from=${rest%% ||| *}; rest=${rest#* ||| }
  to=${rest%% ||| *}; note=""
  [ "$rest" != "$to" ] && note=${rest#* ||| }
  cp "$src/$file" "$work/original"
  if ! python3 - "$src/$file" "$from" "$to" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
if text.count(old) != 1:
    sys.exit(f"'{old}' occurs {text.count(old)} times in {path}")
open(path, "w").write(text.replace(old, new))
PY
  then result="NOT APPLIED"; status=1
  elif ! build; then result="killed: does not build"
  elif ! run_label unit '^velkid_(model|fast_scan|core)_tests\.'; then result="killed by $failed"
  elif ! run_label differential; then result="killed by $failed"
  elif [ -n "$note" ]; then result="survives, $note"
  else result="SURVIVED"; status=1
  fi
  if [ -n "$note" ] && [ "${result#killed}" != "$result" ]; then result="$result (marked equivalent)"; fi
  cp "$work/original" "$src/$file"
  printf '| %d | %s | `%s` → `%s` | %s |\n' "$n" "$file" "$from" "$to" "$result"
done <"$here/scripts/mutants.txt"
build >/dev/null 2>&1
exit $status
