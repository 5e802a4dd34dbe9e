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
"${runner[@]}" "$cli" --help >/dev/null
check "help exits 0" 0 $?

if [ "$failures" -eq 0 ]; then echo "cli: all checks passed"; exit 0; fi
echo "cli: $failures checks failed"; exit 1
