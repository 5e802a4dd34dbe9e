#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with apt, runs the installed
# velkid-cli (the defaults, --json against the schema, --plot) and the installed window under a
# virtual X server (start, press START, screenshot), then removes the package again.
#   scripts/package-test.sh [output folder]   (default: <build dir>/package-test)
# Environment: VELKID_BUILD_DIR (default <repo>/build). Needs root or sudo for apt-get.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELKID_BUILD_DIR:-$root/build}"
out="${1:-$build/package-test}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
say() { echo "package-test: $*"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/velkid_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velkid_*_amd64.deb)
deb="${debs[0]}"
[ -f "$deb" ] || fail "cpack made no velkid_<version>_amd64.deb"
say "built $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends Recommends

say "lintian:"
# lintian warns when run as root; the package is only read.
lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

rm -rf "$out"
mkdir -p "$out"
removed=0
remove() {
  if [ "$removed" -eq 0 ]; then
    removed=1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -q velkid >/dev/null
  fi
}
trap remove EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$deb" >/dev/null
say "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' velkid)"
cli=/usr/bin/velkid-cli
[ -x "$cli" ] && [ -x /usr/bin/Velkid ] || fail "the programs are not in /usr/bin"
man -w velkid-cli >/dev/null && man -w Velkid >/dev/null || fail "manual pages missing"
# velkid-cli starts without Qt; its --plot runs the drawing program from the package's private
# folder. No program carries a run path (an empty entry in one would mean the current folder).
plot_program=/usr/libexec/velkid/velkid-plot
[ -x "$plot_program" ] || fail "the drawing program is not at $plot_program"
for program in "$cli" /usr/bin/Velkid "$plot_program"; do
  if readelf -d "$program" | grep -qE '\((RUNPATH|RPATH)\)'; then fail "$program has a run path"; fi
done
if readelf -d "$cli" | grep -q 'NEEDED.*libQt'; then fail "velkid-cli needs Qt"; fi
say "velkid-cli needs $(readelf -d "$cli" | grep -c NEEDED) libraries, none of Qt; no run paths"

say "installed velkid-cli with the defaults:"
"$cli" | tee "$out/defaults.txt"
grep -qx 'Voc = 0.656 \[V\]' "$out/defaults.txt" || fail "velkid-cli gave other figures"
"$cli" --json >"$out/defaults.json"
python3 - "$out/defaults.json" /usr/share/doc/velkid/velkid-cli-json.schema.json <<'PY' ||
import json, sys, jsonschema
document = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.validate(document, json.load(open(sys.argv[2], encoding="utf-8")))
assert document["scan"]["Rsc"] == "50009.968" and len(document["points"]) == 984
print("package-test: --json of the defaults matches the installed schema (984 points)")
PY
  fail "velkid-cli --json"
python3 "$root/tests/cli/json_schema_test.py" "$cli" /usr/share/doc/velkid/velkid-cli-json.schema.json ||
  fail "velkid-cli --json checks"
"$cli" --plot "$out/plot.png" >/dev/null && "$cli" --plot "$out/plot.svg" >/dev/null ||
  fail "velkid-cli --plot"

say "installed window under Xvfb:"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/scripts/package-window.sh" "$out" ||
  fail "the installed window"

remove
if [ -e /usr/bin/velkid-cli ] || dpkg-query -W -f='${Status}' velkid 2>/dev/null | grep -q "ok installed"; then
  fail "the package did not go away"
fi
say "removed; pictures in $out"
say "passed"
