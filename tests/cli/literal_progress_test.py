#!/usr/bin/env python3
"""velkid-cli --literal on a START that would step for days: after a second it writes progress
lines to standard error (steps done, the estimated total, the time left), and SIGINT ends it by
the signal with a last line on standard error, nothing on standard output and no listing file.
Started with SIGINT ignored it stays deaf to it. A START shorter than a second writes no progress.

    literal_progress_test.py VELKID-CLI
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

cli = os.path.realpath(sys.argv[1])
failures = []
# A 243 cm^2 wafer with Jo = -1e-13: about 3.5e12 steps, days of stepping.
SLOW = ["243", "0.04", "10", "50000", "-1e-13", "1", "300"]
# Jph = 0.001: about a quarter of a second.
QUICK = ["0.5", "0.001", "10", "50000", "1e-13", "1", "300"]
PROGRESS = re.compile(
    r"velkid-cli: --literal: (\d+) of about (\d+) steps \((\d+\.\d) %\) at V = (-?\d+\.\d{3}) V, "
    r"(\d+) s so far, about .+ left")
REPORT_STEPS = 1 << 20  # the scan tells its progress every 2^20 steps


def check(label, ok, detail=""):
    if not ok:
        failures.append(f"{label}: {detail}")


def first_progress_line(process, limit_s):
    """Reads standard error until a progress line has come (or the time is up)."""
    os.set_blocking(process.stderr.fileno(), False)
    text, end = b"", time.monotonic() + limit_s
    while b"\n" not in text and time.monotonic() < end:
        time.sleep(0.05)
        text += process.stderr.read() or b""
    return text


with tempfile.TemporaryDirectory(prefix="velkid_literal_") as work:
    listing = os.path.join(work, "iv.txt")

    quick = subprocess.run([cli, "--literal", *QUICK], capture_output=True, timeout=60)
    fast = subprocess.run([cli, *QUICK], capture_output=True, timeout=60)
    check("a short --literal START writes no progress", quick.stderr == b"", quick.stderr)
    check("--literal gives the fast scan's output", quick.stdout == fast.stdout)

    started = time.monotonic()
    slow = subprocess.Popen([cli, "--literal", "--listing", listing, *SLOW],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    head = first_progress_line(slow, 10)
    waited = time.monotonic() - started
    slow.send_signal(signal.SIGINT)
    out, rest = slow.communicate(timeout=10)
    lines = (head + rest).decode().splitlines()
    match = PROGRESS.fullmatch(lines[0]) if lines else None
    check("a progress line within the first seconds", match is not None, lines)
    check("no progress line before a second", waited >= 1.0, f"{waited:.2f} s")
    if match:
        steps, total = int(match[1]), int(match[2])
        check("steps done are whole reports", steps > 0 and steps % REPORT_STEPS == 0, steps)
        check("the total is hours of steps", total > 1000 * steps, (steps, total))
        check("the share is steps over total", float(match[3]) == round(100 * steps / total, 1),
              match[3])
    check("SIGINT ends it by the signal", slow.returncode == -signal.SIGINT, slow.returncode)
    check("the last line says it was interrupted",
          lines[-1:] == ["velkid-cli: interrupted: the --literal START was stopped; "
                         "nothing was written"], lines[-1:])
    check("nothing on standard output", out == b"", out)
    check("no listing and no temporary file", os.listdir(work) == [], os.listdir(work))

    deaf = subprocess.Popen([cli, "--literal", *SLOW], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
    time.sleep(0.5)
    deaf.send_signal(signal.SIGINT)
    time.sleep(0.5)
    check("started with SIGINT ignored, SIGINT does not end it", deaf.poll() is None,
          deaf.returncode)
    deaf.kill()
    deaf.communicate()

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
