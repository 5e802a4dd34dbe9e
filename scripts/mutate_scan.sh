#!/usr/bin/env bash
# Mutation check of the guards of the bounded scan search and the stepping limit: breaks one
# condition at a time in a copy of the source, rebuilds the scan tests and runs them; a mutation
# that no test fails survives. Restores every file at the end. Takes a few minutes per mutation.
# A mutation with a fifth field is equivalent: no input can tell it from the source, for the
# reason that field gives. It is still run; it is reported as equivalent if it survives, and as
# a contradiction of that reason if a test fails.
#
#   scripts/mutate_scan.sh [NUMBER...]   (all mutations without arguments)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_BUILD_DIR:-$root/build}"
search="$root/model/fast_scan_unimodal.cpp"
bound="$root/model/scan_bound.cpp"
sweep="$root/model/sweep.cpp"

# file @ text @ replacement @ what it breaks
mutations=(
  "$search@  InstallFpEnvironment();
  Silent reports;@  Silent reports;@a probe starts with the flags the bounds left"
  "$search@    InstallFpEnvironment();  // no flag of the search reaches the real steps@@the real steps start with the search's flags"
  "$search@if (probe.trapped || probe.reported) throw Contradiction{};@if (false) throw Contradiction{};@a trap inside a clean stretch is believed"
  "$search@if (std::max(ga, gb) + 2 * noise < -tolerance) continue;@if (std::max(ga, gb) < -tolerance) continue;@no noise below the band"
  "$search@if (falling && gb - 2 * noise > tolerance) continue;@if (falling && gb > tolerance) continue;@no noise on the falling side"
  "$search@if (rising && ga - 2 * noise > tolerance) continue;@if (rising && ga > tolerance) continue;@no noise on the rising side"
  "$search@    const bool rising = straight ? sigma_ > 0 : pa.I >= risesFrom_;@    const bool rising = true;@every stretch taken as rising"
  "$search@  const double ZHigh = ZModel(IdHigh + margin(IdHigh)@  const double ZHigh = ZModel(IdHigh@no exp margin in the monotone bound"
  "$search@        !StoresStayFinite(first, last))@        false)@no check for overflowing stores inside"
  "$search@        if (trappedAmongReports) return End(ScanEnd::Kind::kUndecided, 0);@@traps among the reports ignored@a step that reports and then traps stores Id = (inf - 1) * I0 or ZModel = (Id - Jph S) + Vj / Rsh after the report, with every value finite by then; neither can trap unless I0 = 0 (inf * 0), as Jph S and Vj / Rsh (Rsh >= the smallest denormal) stay far inside the extended range and inf plus a finite value raises nothing. With I0 = 0 step 0, which reported, traps too, and the search has already given up there"
  "$search@        if (end.index >= 2) RealStep(f, rc, events, sequence, end.index - 1);
        RealStep(f, rc, events, sequence, end.index);
        throw@        RealStep(f, rc, events, sequence, end.index);
        throw@no real step before a trap"
  "$search@        if (At(from).trapped) return End(ScanEnd::Kind::kTrap, from);@@a trap right after the reports missed"
  "$search@  sigma_ = I0 < 0 ? 1 : -1;@  sigma_ = 1;@concave mismatch taken as convex"
  "$search@  if (++probes_ > probeLimit_) throw OutOfProbes{};@  if (++probes_ < 0) throw OutOfProbes{};@no probe limit"
  "$bound@    if (stepped_ >= kSteppingLimit) throw ScanRefused();@    if (stepped_ > kSteppingLimit) throw ScanRefused();@one step beyond the limit"
  "$sweep@  scanner.StartSweep();
@@the limit not restarted by a sweep"
)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Puts the source back with a fresh time stamp (a moved-back copy would keep the older one, and
# the build would keep the mutant's object).
restore() {
  cp "$1.orig" "$1" && rm "$1.orig"
}

selected=("$@")
((${#selected[@]})) || selected=($(seq 1 ${#mutations[@]}))
survivors=0
for number in "${selected[@]}"; do
  IFS='@' read -r -d '' file text replacement what equivalent <<<"${mutations[$((number - 1))]}"
  what="${what%$'\n'}"
  equivalent="${equivalent%$'\n'}"
  cp "$file" "$file.orig"
  if ! python3 - "$file" "$text" "$replacement" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path).read()
if text.count(old) != 1:
    sys.exit("mutation text found %d times" % text.count(old))
open(path, 'w').write(text.replace(old, new))
PY
  then
    echo "mutation $number ($what): NOT APPLIED"; restore "$file"; continue
  fi
  result="survived"
  if ! cmake --build "$build" -j2 --target velkid_fast_scan_tests velkid_fast_scan_differential \
      >/dev/null 2>&1; then
    result="killed (build)"
  elif ! timeout 300 "$build/tests/velkid_fast_scan_tests" >/dev/null 2>&1; then
    result="killed (unit tests)"
  elif ! timeout 600 "$build/tests/velkid_fast_scan_differential" \
      --gtest_filter='*NamedSweep*:*Regions*' >/dev/null 2>&1; then
    result="killed (differential tests)"
  fi
  restore "$file"
  if [[ -n "$equivalent" ]]; then
    if [[ "$result" == survived ]]; then
      result="equivalent"
    else
      result="$result, though listed as equivalent"
      survivors=$((survivors + 1))
    fi
  fi
  [[ "$result" == survived ]] && survivors=$((survivors + 1))
  echo "mutation $number ($what): $result"
done
cmake --build "$build" -j2 --target velkid_fast_scan_tests velkid_fast_scan_differential \
  >/dev/null 2>&1
echo "mutate_scan: $survivors survived"
((survivors == 0))
