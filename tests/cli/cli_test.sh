#!/usr/bin/env bash
# End-to-end checks of the velkid-cli program: the batch example, the human mode, the listing
# bytes and the exit statuses.
set -u
cli="$1"
# VELKID_CLI_RUNNER, when set, is put before the program (qemu-user for a cross-built one).
runner=(${VELKID_CLI_RUNNER:-})
failures=0
check() {  # check LABEL EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1))
  fi
}
tab=$'\t'

actual=$(printf 'start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300\n' | "${runner[@]}" "$cli" batch)
check "batch example" "start${tab}0.656${tab}-4.999${tab}2.512${tab}0.531${tab}-4.731${tab}0.766${tab}5.024${tab}12.865${tab}50009.968${tab}984${tab}984" "$actual"

"${runner[@]}" "$cli" batch --bogus </dev/null >/dev/null 2>&1
check "batch with a bad argument exits 2" 2 $?
printf '' | "${runner[@]}" "$cli" batch
check "batch at end of input exits 0" 0 $?

human=$("${runner[@]}" "$cli")
check "human mode exit" 0 $?
check "human mode Voc line" "Voc = 0.656 [V]" "$(sed -n 1p <<<"$human")"
check "human mode Rsc line" "Rsc = 50009.968 [Ω]" "$(sed -n 9p <<<"$human")"

check "listing to stdout ends the output" \
  "$(printf '0.783000000000001     9.96439507803451\r')" "$("${runner[@]}" "$cli" --listing - | tail -n 1)"

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
"${runner[@]}" "$cli" --listing "$workdir/out.txt" >/dev/null
check "saved listing size" 35247 "$(wc -c <"$workdir/out.txt")"
check "first line bytes" "2d302e3220202020202d352e30303330343030303030323936380d0a" \
  "$(head -c 28 "$workdir/out.txt" | od -An -tx1 | tr -d ' \n')"

"${runner[@]}" "$cli" --listing "$workdir/missing/out.txt" >/dev/null 2>"$workdir/err"
check "save into a missing folder exits 1" 1 $?
check "save error text" "velkid-cli: error:ファイル $workdir/missing/out.txt を作成できません." "$(cat "$workdir/err")"

"${runner[@]}" "$cli" 0.5 0.01 >/dev/null 2>&1
check "two parameters exit 2" 2 $?
"${runner[@]}" "$cli" 0.5 0.01 10 0 1e-13 1 300 >/dev/null 2>"$workdir/err"
check "refused values exit 1" 1 $?
check "refusal text" "velkid-cli: message:計算できません。パラメータを設定し直して下さい。" "$(cat "$workdir/err")"
help=$("${runner[@]}" "$cli" --help)
check "help exits 0" 0 $?
# The defaults' paragraph is written from the window's start texts.
check "help names the window's defaults" \
  "S=0.5 cm^2, Jph=0.01 A/cm^2, Rs=10 Ohm, Rsh=50000 Ohm, Jo=1e-13 A/cm^2, n=1, T=300 K." \
  "$(grep -A1 "the window's defaults are used:" <<<"$help" | sed -n 2p)"
check "help ends with the exit statuses" \
  "with neither option this is status 1)." \
  "$(tail -n 1 <<<"$help")"
"${runner[@]}" "$cli" --size 0x0 2>&1 >/dev/null | grep -q "^S=0.5 cm^2, Jph=0.01 A/cm^2, .*T=300 K.$"
check "usage after bad arguments names the defaults" 0 $?

# The drawing program of --plot on its own: a request in, the picture out; a bad request refused.
plot_program="$(dirname "$cli")/../libexec/velkid/velkid-plot"
printf 'png 345 321\n0p+0 0p+0\n1p-1 -1p+2\n' | "${runner[@]}" "$plot_program" >"$workdir/direct.png"
check "drawing program exit" 0 $?
check "drawing program's picture is a PNG" "89504e47" \
  "$(head -c 4 "$workdir/direct.png" | od -An -tx1 | tr -d ' \n')"
# It draws offscreen whatever platform the environment names, without a display.
printf 'png 345 321\n0p+0 0p+0\n' | env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
  "${runner[@]}" "$plot_program" >"$workdir/direct.png" 2>"$workdir/err"
check "drawing program without a display exit" 0 $?
check "drawing program without a display quiet" "" "$(cat "$workdir/err")"
printf 'png 345 321\n0.5 1p+0\n' | "${runner[@]}" "$plot_program" >"$workdir/out" 2>"$workdir/err"
check "drawing program refuses a bad request" 2 $?
check "drawing program's refusal" \
  'velkid-plot: bad request: line 2 is not a point "V mA" in hexadecimal floating point' \
  "$(cat "$workdir/err")$(cat "$workdir/out")"

# --plot: the format by extension (PNG, SVG, JPEG, any other Qt writes), --size within bounds,
# file errors as Save As reports them, a format Qt does not write named with those it does.
# velkid-cli starts the drawing program through the kernel, which under qemu-user runs another
# processor's program only where binfmt_misc hands it to qemu.
"$plot_program" </dev/null >/dev/null 2>&1
if [ $? -eq 126 ] && [ ${#runner[@]} -gt 0 ]; then
  echo "SKIP: velkid-cli --plot (the kernel cannot start the drawing program beside ${runner[0]})"
else
  "${runner[@]}" "$cli" --plot "$workdir/iv.png" >/dev/null
  check "plot exit" 0 $?
  check "plot is a PNG" "89504e47" "$(head -c 4 "$workdir/iv.png" | od -An -tx1 | tr -d ' \n')"
  "${runner[@]}" "$cli" --plot "$workdir/iv.svg" --size 640x480 >/dev/null 2>"$workdir/err"
  check "svg plot exit" 0 $?
  check "svg plot quiet" "" "$(cat "$workdir/err")"
  check "svg plot size" 1 "$(grep -c 'viewBox="0 0 640 480"' "$workdir/iv.svg")"
  "${runner[@]}" "$cli" --plot "$workdir/iv.JPG" >/dev/null
  check "jpeg plot exit" 0 $?
  check "plot is a JPEG" "ffd8ff" "$(head -c 3 "$workdir/iv.JPG" | od -An -tx1 | tr -d ' \n')"
  "${runner[@]}" "$cli" --plot "$workdir/iv.bmp" >/dev/null
  check "plot is a BMP" "424d" "$(head -c 2 "$workdir/iv.bmp" | od -An -tx1 | tr -d ' \n')"
  "${runner[@]}" "$cli" --plot "$workdir/iv.xyz" >"$workdir/out" 2>"$workdir/err"
  check "plot in an unknown format exits 1" 1 $?
  check "unknown format names the formats" 1 \
    "$(grep -c '^velkid-cli: --plot: no picture format "xyz"; the formats are: .*jpg.* png .*svg' "$workdir/err")"
  check "unknown format writes no file" no "$([ -e "$workdir/iv.xyz" ] && echo yes || echo no)"
  check "unknown format still prints the figures" 1 "$(grep -c '^Voc' "$workdir/out")"
  "${runner[@]}" "$cli" --plot "$workdir/missing/iv.png" >/dev/null 2>"$workdir/err"
  check "plot into a missing folder exits 1" 1 $?
  check "plot error text" "velkid-cli: error:ファイル $workdir/missing/iv.png を作成できません." "$(cat "$workdir/err")"
fi
for bad in "--plot $workdir/iv" "--plot $workdir/iv." "--plot $workdir/.png" "--plot" "--size 640x480" "--log-current" "--plot $workdir/a.png --size 99x480" \
  "--plot $workdir/a.png --size 640x4097" "--plot $workdir/a.png --size 640x" \
  "--plot $workdir/a.png --size 640x480x2" "--plot $workdir/a.png --size +640x480"; do
  # shellcheck disable=SC2086
  "${runner[@]}" "$cli" $bad >/dev/null 2>&1
  check "bad plot arguments ($bad) exit 2" 2 $?
done

# The drawing program of --plot stands at ../libexec/velkid/ from velkid-cli's own file, taken with
# its links resolved, never from the current folder. Missing or broken, it makes --plot fail with
# a clear message and status 1; the figures are printed all the same.
lone="$workdir/lone"
mkdir -p "$lone/bin" "$lone/libexec/velkid" "$workdir/elsewhere/bin" "$workdir/elsewhere/libexec/velkid"
cp "$cli" "$lone/bin/velkid-cli"
ln -s "$lone/bin/velkid-cli" "$workdir/elsewhere/bin/velkid-cli"
printf '#!/bin/sh\nprintf FAKE\n' >"$workdir/elsewhere/libexec/velkid/velkid-plot"
cp "$workdir/elsewhere/libexec/velkid/velkid-plot" "$workdir/elsewhere/bin/velkid-plot"
chmod +x "$workdir/elsewhere/libexec/velkid/velkid-plot" "$workdir/elsewhere/bin/velkid-plot"
drawing="$lone/libexec/velkid/velkid-plot"
plot_fails() {  # plot_fails LABEL EXPECTED-MESSAGE VELKID-CLI
  local expected="$2"
  # qemu-user runs the child of posix_spawn as a plain fork, whose memory the parent does not
  # share: a failed exec reaches velkid-cli as the child's status 127 instead of its errno.
  if [ ${#runner[@]} -gt 0 ] && [[ "$expected" == *"cannot run the drawing program"* ]]; then
    expected="velkid-cli: --plot: the drawing program $drawing ended with status 127"
  fi
  json=$(cd "$workdir/elsewhere/bin" && "${runner[@]}" "$3" --json --plot "$workdir/lone.png" 2>"$workdir/err")
  check "$1: exit" 1 $?
  check "$1: message" "$expected" "$(cat "$workdir/err")"
  check "$1: figures still printed" '"Voc": "0.656"' "$(grep -o '"Voc": "[^"]*"' <<<"$json")"
  check "$1: no picture" "" "$(ls "$workdir" | grep lone.png)"
}
plot_fails "no drawing program" \
  "velkid-cli: --plot: cannot run the drawing program $drawing: No such file or directory" \
  "$lone/bin/velkid-cli"
plot_fails "no drawing program beside the link" \
  "velkid-cli: --plot: cannot run the drawing program $drawing: No such file or directory" \
  ./velkid-cli
printf 'not a program' >"$drawing"
chmod +x "$drawing"
plot_fails "drawing program not a program" \
  "velkid-cli: --plot: cannot run the drawing program $drawing: Exec format error" \
  "$lone/bin/velkid-cli"
printf '#!/bin/sh\nkill -ABRT $$\n' >"$drawing"
plot_fails "drawing program aborts" \
  "velkid-cli: --plot: the drawing program $drawing ended by signal 6 (Aborted)" \
  "$lone/bin/velkid-cli"
printf '#!/bin/sh\nexit 3\n' >"$drawing"
plot_fails "drawing program fails" \
  "velkid-cli: --plot: the drawing program $drawing ended with status 3" "$lone/bin/velkid-cli"
printf '#!/bin/sh\nexit 1\n' >"$drawing"
plot_fails "drawing program cannot make the picture" \
  "velkid-cli: error:ストリームへの書き込みエラー." "$lone/bin/velkid-cli"

"${runner[@]}" "$cli" --json >/dev/full 2>/dev/null
check "output to a full disk exits 1" 1 $?
# --reference: the exact figures beside the scan's texts, also when START fails.
row() { sed -n '/^exact model/,$p' | grep "^$1 "; }  # row FIGURE < output
reference=$("${runner[@]}" "$cli" --reference)
check "reference keeps the human lines" "$human" "$(head -n 10 <<<"$reference")"
check "reference Voc row" "Voc        V     0.656          0.654961561655695  +0.00103844   +0.1585 %" \
  "$(row Voc <<<"$reference")"
# Roc like with like: the exact chord through the scan's two points, the slope on its own line.
check "reference Roc chord row" \
  "Roc chord  Ω     12.865         12.8645146126358   +0.000485387  +0.003773 %" \
  "$(row 'Roc chord' <<<"$reference")"
check "reference Roc slope row" \
  "Roc slope  Ω     (not scanned)  15.1853330190233   -             -" \
  "$(row 'Roc slope' <<<"$reference")"
check "reference names the chords' listed points" \
  "chords through the listed points: Roc V = 0.654000000000001 and 0.783000000000001 V, Rsc V = -0.00099999999999984 and 1.59594559789866E-16 V" \
  "$(tail -n 1 <<<"$reference")"
wafer=$("${runner[@]}" "$cli" --reference 243 0.04 0.005 50 1e-13 1 300 2>/dev/null)
check "wafer run still exits 1" 1 $?
check "wafer: the error and where it arose above the table" \
  "START ended with an error: 0 による浮動小数点数除算. (at FF)" \
  "$(sed -n '/^exact model/{n;p}' <<<"$wafer")"
check "wafer Voc was only not found" \
  "Voc        V     not found                                 0.69084416078768              -             -" \
  "$(row Voc <<<"$wafer")"
check "wafer FF row shows the error" \
  "FF               error: 0 による浮動小数点数除算.          0.779211552085676             -             -" \
  "$(row FF <<<"$wafer")"
check "wafer Eta was never reached" \
  "Eta        %     not reached (START ended with the error)  21.5303969910701              -             -" \
  "$(row Eta <<<"$wafer")"
check "wafer Imax row" \
  "Imax       mA    -9243.595                                 -9247.90271397946             +4.30771      +0.04658 %" \
  "$(row Imax <<<"$wafer")"
refused=$("${runner[@]}" "$cli" --reference 0.5 0.01 10 0 1e-13 1 300 2>/dev/null)
check "refused parameters: the reason above an empty scan column" \
  "START computed nothing: Rsh <= 0: Rsh must be above 0" \
  "$(sed -n '/^exact model/{n;p}' <<<"$refused")"
check "refused parameters have no exact figures" \
  "Voc        V           none: START refuses these parameters  -             -" \
  "$(row Voc <<<"$refused")"
check "unconverted parameter has no exact figures" \
  "none: START refuses these parameters" \
  "$("${runner[@]}" "$cli" --reference 0.5 x 10 50000 1e-13 1 300 2>/dev/null | row Isc | grep -o 'none: [^-]*[a-z]')"
check "no light: no power figures" \
  "none: Jph*S <= 0: no power quadrant" \
  "$("${runner[@]}" "$cli" --reference 0.5 0 10 50000 1e-13 1 300 2>/dev/null | row FF | grep -o 'none: .*quadrant')"
"${runner[@]}" "$cli" batch --reference </dev/null >/dev/null 2>&1
check "batch takes no --reference" 2 $?
# A file size limit makes the save fail with the write-error message instead of ending the
# program with SIGXFSZ; in batch the next command still gets its answer.
(ulimit -f 1; env --default-signal=XFSZ "${runner[@]}" "$cli" --listing "$workdir/limited.txt" >/dev/null 2>"$workdir/err")
check "save beyond the file size limit exits 1" 1 $?
check "save beyond the file size limit text" "velkid-cli: error:ストリームへの書き込みエラー." "$(cat "$workdir/err")"
check "no file left beyond the file size limit" "" "$(ls "$workdir" | grep limited)"
answers=$(printf 'start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300\nsave\t%s\nclear\n' "$workdir/limited.txt" |
  (ulimit -f 1; env --default-signal=XFSZ "${runner[@]}" "$cli" batch))
check "batch save beyond the file size limit" \
  "save${tab}0.656${tab}-4.999${tab}2.512${tab}0.531${tab}-4.731${tab}0.766${tab}5.024${tab}12.865${tab}50009.968${tab}984${tab}984${tab}error:ストリームへの書き込みエラー." \
  "$(sed -n 2p <<<"$answers")"
check "batch goes on after the failed save" "clear${tab}${tab}${tab}${tab}${tab}${tab}${tab}${tab}${tab}${tab}0${tab}0" \
  "$(sed -n 3p <<<"$answers")"

# Output that cannot be written (a full device) is an error on standard error, never a silent 0.
for mode in "" "--listing -" "--help" "batch"; do
  # shellcheck disable=SC2086
  printf 'clear\n' | "${runner[@]}" "$cli" $mode >/dev/full 2>"$workdir/err"
  check "'velkid-cli $mode' into a full device exits 1" 1 $?
  check "'velkid-cli $mode' into a full device says so" "velkid-cli: cannot write the standard output" \
    "$(grep -o 'velkid-cli: cannot write the standard output' "$workdir/err")"
done

if [ "$failures" -eq 0 ]; then echo "cli: all checks passed"; exit 0; fi
echo "cli: $failures checks failed"; exit 1
