#!/usr/bin/env bash
# Builds the Debian packages (velkid and python3-velkid), checks them with lintian, installs them
# with apt, runs the installed velkid-cli (the defaults, --json against the schema, --plot), the
# installed window under a virtual X server (start, press START, screenshot) and the installed
# module velkid in Debian's python3, then removes the packages again.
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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKID_PYTHON=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/velkid_*.deb "$build"/python3-velkid_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velkid_*_amd64.deb)
deb="${debs[0]}"
[ -f "$deb" ] || fail "cpack made no velkid_<version>_amd64.deb"
python_debs=("$build"/python3-velkid_*_amd64.deb)
python_deb="${python_debs[0]}"
[ -f "$python_deb" ] || fail "cpack made no python3-velkid_<version>_amd64.deb"
for package in "$deb" "$python_deb"; do
  say "built $(basename "$package")"
  dpkg-deb -f "$package" Package Version Depends Recommends
done

say "lintian:"
# lintian warns when run as root; the packages are only read.
lintian --fail-on error "$deb" "$python_deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" "$python_deb" >/dev/null 2>&1 || fail "lintian reports errors"

rm -rf "$out"
mkdir -p "$out"
removed=0
remove() {
  if [ "$removed" -eq 0 ]; then
    removed=1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -q velkid python3-velkid >/dev/null
  fi
}
trap remove EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$deb" "$python_deb" >/dev/null
for package in velkid python3-velkid; do
  say "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' "$package")"
done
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

say "installed module velkid in Debian's python3:"
# From an empty folder, with no PYTHONPATH: only the installed package can answer.
(cd "$out" && env -u PYTHONPATH /usr/bin/python3 - <<'PY') || fail "the installed module velkid"
import velkid
assert velkid.__file__.startswith("/usr/lib/python3/dist-packages/velkid/"), velkid.__file__
run = velkid.start(0.5, 0.01, 10, 50000, 1e-13, 1, 300)
assert run.completed and run.texts["Voc"] == "0.656" and len(run.V) == 984, run
figures = velkid.singlediode([0.5, 1.0], 1e-10, 0.1, [100.0, float("inf")], 0.026)
assert figures["v_oc"].shape == (2,) and (figures["p_mp"] > 0).all(), figures
print(f"package-test: import velkid from {velkid.__file__}: START gives Voc {run.texts['Voc']}, "
      f"singlediode gives v_oc {figures['v_oc'].tolist()}")
PY

remove
for package in velkid python3-velkid; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "the package $package did not go away"
  fi
done
if [ -e /usr/bin/velkid-cli ] || [ -e /usr/lib/python3/dist-packages/velkid ]; then
  fail "the packages' files did not go away"
fi
say "removed; pictures in $out"
say "passed"
