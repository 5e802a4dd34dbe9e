#!/usr/bin/python3
"""Prints how far velkid's curve points lie from the exact answers for their double inputs.

64 curves drawn from the issue's realistic ranges (32 module and 32 cell parameter sets), 100
voltages each for i_from_v (from -0.1 to 1.1 times v_oc) and 100 currents each for v_from_i
(from -0.1 to 1.05 times i_sc): 12,800 points. The reference is the 60-digit mpmath model of
python/tests/reference.py (bisection, sharing no code with velkid). The error is counted in
units in the last place of the exact answer rounded to a double. Run with build/python on
PYTHONPATH:

    PYTHONPATH=build/python /usr/bin/python3 scripts/python-point-accuracy.py [--curves N]
"""
import argparse
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))

import mpmath  # noqa: E402

import velkid  # noqa: E402
from reference import Cell, current_at, double_ulps, voltage_at  # noqa: E402


def parameter_sets(count, seed=20270103):
    rng = np.random.default_rng(seed)

    def log_uniform(lo, hi):
        return float(10 ** rng.uniform(math.log10(lo), math.log10(hi)))

    sets = []
    for k in range(count):
        if k % 2 == 0:  # module
            sets.append((float(rng.uniform(1, 12)), log_uniform(1e-12, 1e-8),
                         float(rng.uniform(0.05, 1)), log_uniform(50, 5000),
                         float(rng.uniform(0.5, 3))))
        else:  # cell
            sets.append((log_uniform(1e-3, 0.05), log_uniform(1e-15, 1e-10),
                         float(rng.uniform(0, 10)), log_uniform(1e2, 1e6),
                         float(rng.uniform(0.02, 0.06))))
    return sets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--curves", type=int, default=64)
    parser.add_argument("--points", type=int, default=100)
    args = parser.parse_args()
    errors = {"i_from_v": [], "v_from_i": []}
    for p in parameter_sets(args.curves):
        out = velkid.singlediode(*p)
        v_oc, i_sc = float(out["v_oc"]), float(out["i_sc"])
        # The reference's constants at its own precision: a Cell made outside workdps takes
        # 1/Rsh at mpmath's default 53 bits, a double's rounding of the shunt's conductance.
        with mpmath.workdps(60):
            cell = Cell(*p)
        voltages = np.linspace(-0.1 * v_oc, 1.1 * v_oc, args.points)
        currents = np.linspace(-0.1 * i_sc, 1.05 * i_sc, args.points)
        got_i = np.asarray(velkid.i_from_v(voltages, *p), dtype=float)
        got_v = np.asarray(velkid.v_from_i(currents, *p), dtype=float)
        for v, g in zip(voltages, got_i):
            errors["i_from_v"].append(double_ulps(g, current_at(cell, float(v)).value))
        for i, g in zip(currents, got_v):
            errors["v_from_i"].append(double_ulps(g, voltage_at(cell, float(i)).value))
    print("| function | points | worst ulp | over 4 ulp | over 1 ulp |")
    print("|---|---|---|---|---|")
    every = errors["i_from_v"] + errors["v_from_i"]
    for name, e in list(errors.items()) + [("both", every)]:
        print(f"| {name} | {len(e)} | {max(e):.1f} | {sum(x > 4 for x in e)} | "
              f"{sum(x > 1 for x in e)} |")


if __name__ == "__main__":
    main()
