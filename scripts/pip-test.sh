#!/usr/bin/env bash
# Builds the module velkid with pip into a fresh virtual environment of Debian's python3, offline
# (--no-build-isolation --no-index: Debian's CMake, pybind11 and setuptools, and its numpy,
# pandas and Dask through --system-site-packages), with the install command of the README and
# pyproject.toml; checks that the build left nothing in the source tree and that the library is
# stripped; then runs the module's pytest suite against the installed module from outside the
# source tree.
#   scripts/pip-test.sh [venv folder]   (default: a temporary folder, removed afterwards)
# Environment: VELKID_BUILD_JOBS (compilers at once, default up to 8).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "pip-test: $*"; }
fail() { echo "pip-test: FAILED: $*" >&2; exit 1; }

"$root/scripts/setup.sh"
if [ $# -ge 1 ]; then
  venv="$1"
  rm -rf "$venv"
else
  venv="$(mktemp -d)"
  trap 'rm -rf "$venv"' EXIT
fi
/usr/bin/python3 -m venv --system-site-packages "$venv"
# What a build could leave: a build folder or an egg-info beside the sources.
tree() { ls -A "$root" "$root/python" "$root/python/velkid"; }
before="$(tree)"
(cd "$root" && "$venv/bin/pip" install --no-build-isolation --no-index --quiet .) ||
  fail "pip install"
after="$(tree)"
[ "$before" = "$after" ] || fail "pip install left files in the source tree: $(diff <(echo "$before") <(echo "$after") | grep '^>' | head -5)"
library="$(find "$venv" -name '_velkid*.so' | head -1)"
[ -n "$library" ] || fail "no _velkid library installed"
if readelf -S "$library" | grep -q -E '\.(symtab|debug_info)'; then
  fail "$library is not stripped"
fi
say "library $(du -k "$library" | cut -f1) KiB, package $(du -sk "$(dirname "$library")" | cut -f1) KiB"
installed="$(cd "$venv" && env -u PYTHONPATH "$venv/bin/python" -c "import velkid; print(velkid.__file__)")"
case "$installed" in
  "$venv"/*) say "installed in the virtual environment: $installed" ;;
  *) fail "python imports velkid from $installed, not from the virtual environment" ;;
esac
(cd "$venv" && env -u PYTHONPATH "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  "$root/python/tests") || fail "the module's tests against the installed module"
say "passed"
