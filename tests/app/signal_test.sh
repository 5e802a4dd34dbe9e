#!/usr/bin/env bash
# The window ignores SIGXFSZ from its start, so that a file size limit (ulimit -f) fails a
# save with the write-error message instead of ending the process. It is started
# with the signal at its default action (an ignored signal would be inherited and prove nothing).
set -u
window="$1"
failures=0
ignores_sigxfsz() {  # ignores_sigxfsz PID: SIGXFSZ (25) is bit 24 of the SigIgn mask
  local mask
  mask=$(awk '/^SigIgn:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 24) & 1 ))
}

QT_QPA_PLATFORM=offscreen env --default-signal=XFSZ "$window" >/dev/null 2>&1 &
pid=$!
ignored=no
for _ in $(seq 50); do
  if ignores_sigxfsz "$pid"; then ignored=yes; break; fi
  sleep 0.1
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ "$ignored" != yes ]; then echo "FAIL: the window does not ignore SIGXFSZ"; failures=1; fi

if [ "$failures" -eq 0 ]; then echo "signals: the window ignores SIGXFSZ"; exit 0; fi
exit 1
