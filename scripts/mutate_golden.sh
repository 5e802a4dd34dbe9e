#!/usr/bin/env bash
# Mutation check of the golden corpus (tests/golden/): slips in code that the fast and the
# exhaustive scan share, which the differential tests cannot see, applied one at a time to the
# source; velkid-cli is rebuilt and the golden test run. A mutant is killed when the golden test
# fails; the table gives how many STARTs differ. Every file is restored at the end (with a fresh
# time stamp, so that the build drops the mutant's object).
# A mutant with a fourth field is equivalent: no START can tell it from the source, for the reason
# that field gives. It is still run and must survive.
#
#   scripts/mutate_golden.sh [NUMBER...]   (all mutants without arguments; build/ or
#                                           $VELKID_BUILD_DIR must be configured)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_BUILD_DIR:-$root/build}"

# file @ text @ replacement [@ why it is equivalent]
mutants=(
  "model/sweep.cpp@Store((static_cast<ext>(rc.q) * f.Vj) / divisor)@Store(static_cast<ext>(rc.q) * (f.Vj / divisor))"
  "model/run.cpp@Store(-((static_cast<ext>(f.Jph) * f.S) * 2.0))@Store(-(static_cast<ext>(f.Jph) * (f.S * 2.0)))"
  "model/run.cpp@Store(-((static_cast<ext>(f.Jph) * f.S) * 2.0))@Store(-(static_cast<ext>(f.Jph * f.S) * 2.0))"
  "model/figures.cpp@-kVocWindowA <= f.I && f.I <= kVocWindowA@-kVocWindowA <= f.I && f.I < kVocWindowA"
  "model/figures.cpp@-kVocWindowA <= f.I && f.I <= kVocWindowA@-kVocWindowA < f.I && f.I <= kVocWindowA"
  "model/figures.cpp@-kIscWindowV <= f.V && f.V <= kIscWindowV@-kIscWindowV <= f.V && f.V < kIscWindowV@the sweep's voltages are the same for every START (-0.2 + 0.001 + ... rounded as stored); the one within 10 uV of 0 is 1.6e-16, and none is +-1e-05"
  "model/figures.cpp@if (-kRocWindowA < f.I && f.I < 0.0)@if (-kRocWindowA < f.I && f.I <= 0.0)"
  "model/figures.cpp@Store(static_cast<ext>(f.Pmax) / (static_cast<ext>(f.Pin) * f.S))@Store((static_cast<ext>(f.Pmax) / f.Pin) / f.S)"
  "model/figures.cpp@Store(static_cast<ext>(f.Pmax) / (Abs(static_cast<ext>(f.Isc)) * f.Voc))@Store((static_cast<ext>(f.Pmax) / Abs(static_cast<ext>(f.Isc))) / f.Voc)"
  "output/number_text.cpp@bool roundUp = digits[cut] >= '5';@bool roundUp = digits[cut] > '5';"
  "output/number_text.cpp@if (scaled >= 1e18) {@if (scaled > 1e18) {"
)

cli="$build/cli/velkid-cli"
rebuild() { cmake --build "$build" -j2 --target velkid-cli >"$build/mutate_golden.log" 2>&1; }
restore() { cp "$1.orig" "$1" && rm "$1.orig"; }

selected=("$@")
((${#selected[@]})) || selected=($(seq 1 ${#mutants[@]}))
survivors=0
for number in "${selected[@]}"; do
  IFS='@' read -r file text replacement equivalent <<<"${mutants[$((number - 1))]}"
  path="$root/$file"
  cp "$path" "$path.orig"
  if ! python3 - "$path" "$text" "$replacement" <<'PY'; then
import sys
path, old, new = sys.argv[1:]
source = open(path).read()
if source.count(old) != 1:
    sys.exit("the mutant's text occurs %d times in %s" % (source.count(old), path))
open(path, "w").write(source.replace(old, new))
PY
    echo "mutant $number ($file): NOT APPLIED"; restore "$path"; survivors=$((survivors + 1))
    continue
  fi
  if ! rebuild; then
    result="killed (build)"
  else
    report=$(python3 "$root/tests/golden/golden_test.py" "$cli")
    if [[ $? -ne 0 ]]; then
      result="killed: $(sed -n 's/^golden: FAIL: \([0-9]* of [0-9]*\) STARTs differ.*/\1 STARTs differ/p' <<<"$report")"
      result="$result; first: $(grep -m1 '^line ' <<<"$report" | cut -c1-60)..."
    else
      result="survived"
    fi
  fi
  restore "$path"
  if [[ -n "$equivalent" ]]; then
    [[ "$result" == survived ]] && result="equivalent ($equivalent)" ||
      { result="$result, though listed as equivalent"; survivors=$((survivors + 1)); }
  elif [[ "$result" == survived ]]; then
    survivors=$((survivors + 1))
  fi
  echo "mutant $number ($file: '$text' -> '$replacement'): $result"
done
rebuild || echo "mutate_golden: the restored tree does not build"
echo "mutate_golden: $survivors survived"
((survivors == 0))
