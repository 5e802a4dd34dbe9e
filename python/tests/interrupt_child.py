"""A child for test_interrupt and bench/python_bench.py: runs each long call named on the command
line in turn, printing "go NAME" just before it starts and "stopped NAME T" (time.monotonic() at
the KeyboardInterrupt) or "ended NAME T" when it was not interrupted, then checks that the
module still answers as before."""

import sys
import time

import numpy as np

import velkid

CELL = (8.0, 5e-10, 0.3, 300.0, 1.6)
SETS = 2_000_000
SMALL = velkid.singlediode(*CELL)


def noisy_curve(points):
    v = np.linspace(-1.0, 38.0, points)
    return v, velkid.i_from_v(v, *CELL) + np.random.default_rng(1).normal(0.0, 1e-3, points)


CALLS = {
    # Each takes several seconds uninterrupted, on one thread.
    "singlediode": lambda: velkid.singlediode(np.full(SETS, CELL[0]), *CELL[1:], threads=1),
    "i_from_v": lambda: velkid.i_from_v(np.linspace(0.0, 37.0, 12 * SETS), *CELL, threads=1),
    "v_from_i": lambda: velkid.v_from_i(np.linspace(0.0, 7.9, 8 * SETS), *CELL, threads=1),
    "start": lambda: velkid.start(1, 0.3, 0.5, 1000, 1e-12, 1.3, 300, literal=True),
    "fit_single_diode": lambda: velkid.fit_single_diode(*CURVE),
    "fit": lambda: velkid.fit(*CURVE, 1.0, 300.0),
}


if __name__ == "__main__":
    CURVE = noisy_curve(400_000)
    session = velkid.Session(literal=True)
    CALLS["Session.start"] = lambda: session.start(1, 0.3, 0.5, 1000, 1e-12, 1.3, 300)
    for name in sys.argv[1:]:
        print("go", name, flush=True)
        try:
            CALLS[name]()
        except KeyboardInterrupt:
            print("stopped", name, repr(time.monotonic()), flush=True)
        else:
            print("ended", name, repr(time.monotonic()), flush=True)
    # Nothing half-done is left behind: the same answers as before, and the session starts
    # afresh.
    again = velkid.singlediode(*CELL)
    assert all(again[k] == SMALL[k] for k in SMALL)
    assert session.start(1, 0.03, 0.5, 1000, 1e-12, 1.3, 300).texts["Voc"] == "0.81"
    print("sound", flush=True)
