#!/usr/bin/env bash
# The built programs take their libraries from the system's folders only: none carries a run path
# (an empty entry of one means the current folder), and run in a folder that holds a crafted copy
# of every library they need, none of those copies is loaded.
#
#   bash library_search_test.sh VELKID-CLI VELKID-PLOT VELKID
set -u
cli=$(realpath "$1") plot=$(realpath "$2") window=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$cli" "$plot" "$window"; do
  [ -x "$program" ] || fail "$program is not a built program"
  if readelf -d "$program" | grep -qE '\((RUNPATH|RPATH)\)'; then
    fail "$program has a run path: $(readelf -d "$program" | grep -E 'RUNPATH|RPATH')"
  fi
done

# Each crafted library writes a marker file from its constructor when it is loaded. Its names are
# those of every library the three programs load (ldd: the needed ones and theirs) and, so that
# the list is never empty, libmpfr.so.6 and libQt6Core.so.6.
crafted="$work/crafted"
mkdir -p "$crafted"
cat >"$work/crafted.c" <<EOF
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void Loaded(void) {
  int fd = open("$work/loaded", O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) { write(fd, "crafted library loaded\n", 23); close(fd); }
}
EOF
names=$( (ldd "$cli"; ldd "$plot"; ldd "$window") | awk '$2 == "=>" {print $1}' | sort -u)
names="$names libmpfr.so.6 libQt6Core.so.6"
for name in $names; do
  case "$name" in ld-linux*|linux-vdso*) continue ;; esac
  cc -shared -fPIC -o "$crafted/$name" "$work/crafted.c" -Wl,-soname,"$name" || fail "cc $name"
done
mkdir -p "$crafted/platforms" "$crafted/lib"
cp "$crafted/libQt6Core.so.6" "$crafted/lib/"

# run LABEL COMMAND...: runs in the crafted folder with the loader's log (LD_DEBUG=libs), in which
# every file it tries and every library whose initialiser it calls must lie in a system folder:
# a relative name is a search of the current folder.
run() {
  local label="$1"
  shift
  rm -f "$work/loaded" "$work"/ld.*
  (cd "$crafted" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" QT_QPA_PLATFORM=offscreen \
    timeout 20 "$@" >/dev/null 2>"$work/stderr")
  local status=$?
  if [ -e "$work/loaded" ]; then fail "$label: a crafted library ran its code"; fi
  local outside
  outside=$(cat "$work"/ld.* 2>/dev/null | sed -n 's/.*\(trying file=\|calling init: \)//p' |
    grep -vE '^/(usr/)?lib(32|64|x32)?/' | sort -u | head -3)
  if [ -n "$outside" ]; then fail "$label: the loader looked outside the system folders: $outside"; fi
  local loaded
  loaded=$(cat "$work"/ld.* 2>/dev/null | grep -c 'calling init:')
  if [ "$loaded" -eq 0 ]; then fail "$label: the loader's log is missing (LD_DEBUG not taken)"; fi
  echo "$label: status $status, $loaded libraries initialised"
  return $status
}

run "velkid-cli --help" "$cli" --help || fail "velkid-cli --help failed"
run "velkid-cli" "$cli" || fail "velkid-cli failed"
run "velkid-cli --plot (velkid-plot)" "$cli" --plot "$work/plot.png" || fail "--plot failed"
[ -s "$work/plot.png" ] || fail "velkid-cli --plot drew nothing: $(cat "$work/stderr")"
# Without a request on its input the drawing program ends with its usage status.
run "velkid-plot" "$plot" </dev/null
# The window starts off screen and is ended after 3 s by SIGTERM.
run "Velkid" bash -c "timeout -s TERM 3 '$window'; true"

# A check that can fail: a crafted libmpfr.so.6 put on the loader's path is loaded and noticed.
mkdir -p "$work/self"
cp "$crafted/libmpfr.so.6" "$work/self/"
rm -f "$work/loaded"
(cd "$work/self" && LD_LIBRARY_PATH=. "$cli" --help >/dev/null 2>&1)
[ -e "$work/loaded" ] || fail "self-check: a crafted library on LD_LIBRARY_PATH left no marker"

if [ "$failures" -eq 0 ]; then echo "library search: no program loads a library from its folder"; exit 0; fi
echo "library search: $failures failures"
exit 1
