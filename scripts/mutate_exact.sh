#!/usr/bin/env bash
# Breaks the guards of the exact solver one at a time and checks that a test of
# velkid_exact_tests (or the cli checks) fails for each. Restores the source after every try.
#   scripts/mutate_exact.sh [build-dir]
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$ROOT/build"}
SRC="$ROOT/model/exact_solution.cpp"
backup=$(mktemp)
cp "$SRC" "$backup"
trap 'cp "$backup" "$SRC"; rm -f "$backup"' EXIT

# pattern => replacement (fixed strings). Start values are left alone: they change only how many
# Newton steps follow (the benchmark shows that), never the root.
mutations=(
  'if (!Finite(p)) { => if (false) {'
  'if (std::fabs(x) < 1.0) { => if (false) {'
  '} else if (x < 700.0) { => } else if (x < 1e300) {'
  'if (!(cell.n > 0.0) || cell.Jo < 0.0) { => if (false) {'
  'if (!(cell.S > 0.0 && cell.T > 0.0 && cell.Rsh > 0.0 && cell.Rs >= 0.0)) { => if (false) {'
  'if (!(IL_ > 0.0) || !(Voc > 0.0) || !(Isc < 0.0)) { => if (false) {'
  'if (iscRounding > kRelativeAccuracy || => if (false &&'
  'if (rounding <= kAbsoluteAccuracy || iscRounding <= kRelativeAccuracy) => if (true)'
  'if (L > 1e16) return w; => ;'
  'if (L < -40.0) return std::exp(L); => ;'
  'if (w > 0.5 && Finite(w)) return std::log(w) - lnK; => ;'
  'if (!b.found) return Polished::NoSignChange; => if (true) return Polished::NoSignChange;'
  'next = lo / 2.0 + hi / 2.0; => next = x;'
  'if (next <= lo || next >= hi) { => if (false) {'
  '|| nextError <= 0.25 * kEps * std::fabs(next) => || nextError <= 1e-3 * std::fabs(next)'
  'lnKCurrent_ = lnI0_ - (std::log(G_) + std::log(Vt_)); => lnKCurrent_ = 0;'
  'lnKVoltage_ = std::log(Rs_) + lnI0_ - std::log(Vt_) - std::log1p(Rs_ * G_); => lnKVoltage_ = 0;'
)
survived=0
for m in "${mutations[@]}"; do
  pattern=${m%% => *}
  replacement=${m#* => }
  cp "$backup" "$SRC"
  python3 - "$SRC" "$pattern" "$replacement" <<'PY'
import sys
path, pattern, replacement = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path).read()
if pattern not in text:
    sys.exit("pattern not found: " + pattern)
open(path, 'w').write(text.replace(pattern, replacement, 1))
PY
  if ! cmake --build "$BUILD" -j2 --target velkid_exact_tests >/dev/null 2>&1; then
    echo "does not build: $pattern"; continue
  fi
  if timeout 120 "$BUILD/tests/velkid_exact_tests" >/dev/null 2>&1; then
    echo "SURVIVED: $pattern"; survived=$((survived + 1))
  else
    echo "killed:   $pattern"
  fi
done
cp "$backup" "$SRC"
cmake --build "$BUILD" -j2 --target velkid_exact_tests >/dev/null 2>&1
echo "$survived mutations survived"
