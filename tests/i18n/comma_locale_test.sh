#!/bin/bash
# Velkid where the region writes decimals with a comma (German, built here with localedef when
# the system has no such locale): velkid-cli reads its arguments and writes its figures with the
# point, reads back its listing and fits it; the window's tests of both languages pass there, the
# start texts and the fit dialog's intervals among them.
#   comma_locale_test.sh VELKID_CLI LANGUAGE_TESTS
set -u
cli=$1 window_tests=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
if ! localedef -i de_DE -f UTF-8 "$folder/de_DE.UTF-8" 2>/dev/null; then
  echo "SKIP: localedef cannot build de_DE.UTF-8"
  exit 77
fi
export LOCPATH=$folder LC_ALL=de_DE.UTF-8
[ "$(locale decimal_point)" = "," ] || { echo "FAIL: the locale's decimal is not a comma"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }

out=$("$cli" 2>&1) || fail "velkid-cli with the defaults exits $?: $out"
grep -qx 'Voc = 0.656 \[V\]' <<<"$out" || fail "velkid-cli's Voc: $(head -1 <<<"$out")"
out=$("$cli" 0.5 0.01 10 50000 1e-13 1 300 2>&1) || fail "velkid-cli with points exits $?"
grep -qx 'FF = 0.766' <<<"$out" || fail "velkid-cli's FF: $out"
printf "start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300\n" | "$cli" batch > "$folder/batch.txt" 2>&1 ||
  fail "velkid-cli batch exits $?"
tab=$'\t'
[ "$(cat "$folder/batch.txt")" = "start${tab}0.656${tab}-4.999${tab}2.512${tab}0.531${tab}-4.731${tab}0.766${tab}5.024${tab}12.865${tab}50009.968${tab}984${tab}984" ] ||
  fail "velkid-cli batch: $(head -2 "$folder/batch.txt")"
"$cli" --listing "$folder/iv.txt" > /dev/null || fail "velkid-cli --listing exits $?"
"$cli" fit "$folder/iv.txt" > "$folder/fit.txt" 2>&1 ||
  fail "velkid-cli fit of its listing: $(cat "$folder/fit.txt")"
# The listing as the window saves it in this region, with decimal commas, reads back too.
sed 's/\./,/g' "$folder/iv.txt" > "$folder/iv-comma.txt"
grep -q '^-0,2     -5,00304000002968' "$folder/iv-comma.txt" || fail "no comma listing made"
"$cli" fit "$folder/iv-comma.txt" > "$folder/fit-comma.txt" 2>&1 ||
  fail "velkid-cli fit of the comma listing: $(cat "$folder/fit-comma.txt")"
cmp -s "$folder/fit.txt" "$folder/fit-comma.txt" || fail "the comma listing fits otherwise"
LC_ALL=C "$cli" fit "$folder/iv-comma.txt" > "$folder/fit-c.txt" 2>&1 ||
  fail "velkid-cli fit of the comma listing in the C locale: $(cat "$folder/fit-c.txt")"

QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$folder "$window_tests" > "$folder/window.txt" 2>&1 ||
  fail "window tests under the comma locale: $(grep -A3 FAIL "$folder/window.txt")"
[ $status = 0 ] && echo "comma locale: velkid-cli and the window tests pass"
exit $status
