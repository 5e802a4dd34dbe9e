"""Ctrl-C stops every long call: a SIGINT sent while one runs raises KeyboardInterrupt in a
fraction of the call's length, and the module answers as before afterwards. (The latency itself
is measured by bench/python_bench.py.)"""

import os
import signal
import subprocess
import sys
import time

import pytest

CALLS = ["singlediode", "i_from_v", "v_from_i", "start", "Session.start", "fit_single_diode",
         "fit"]


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_sigint_stops_every_long_call():
    child = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interrupt_child.py")
    process = subprocess.Popen([sys.executable, child, *CALLS], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    latencies = {}
    try:
        for name in CALLS:
            assert process.stdout.readline().split() == ["go", name]
            time.sleep(0.5)
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            word, got, at = process.stdout.readline().split()
            assert (word, got) == ("stopped", name), (word, got)
            latencies[name] = float(at) - sent
        assert process.stdout.readline().strip() == "sound"
        assert process.wait(timeout=60) == 0, process.stderr.read()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    # Each call runs for seconds uninterrupted; stopped, it ends far sooner.
    for name, latency in latencies.items():
        assert 0.0 <= latency < 1.0, (name, latency)
