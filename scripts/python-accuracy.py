#!/usr/bin/python3
"""Prints velkid's errors against the 60-digit mpmath model on the accuracy test's cells.

For each cell and figure: the relative error in units of eps, and the error in units of eps
times the size of the terms the figure sums (what the tests bound). NaN marks a figure the
solver gave none for. Run with build/python on PYTHONPATH:

    PYTHONPATH=build/python /usr/bin/python3 scripts/python-accuracy.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))

import mpmath  # noqa: E402

import velkid  # noqa: E402
from reference import Cell, current_at, figures  # noqa: E402
from test_accuracy import CELLS, SERIES_LIMITED_CELLS, FIGURES  # noqa: E402

EPS = 2.0 ** -52


def relative_ulps(got, exact):
    if math.isnan(got):
        return "NaN"
    if exact.value == 0:
        return "0" if got == 0 else "inf"
    return f"{float(abs((mpmath.mpf(got) - exact.value) / exact.value)) / EPS:.1f}"


# i_x and i_xx at the voltages velkid took from its own v_oc and v_mp.
COLUMNS = FIGURES + ("i_x", "i_xx")
print("| cell | " + " | ".join(COLUMNS) + " | worst scaled |")
print("|---|" + "---|" * (len(COLUMNS) + 1))
for name, cell in {**CELLS, **SERIES_LIMITED_CELLS}.items():
    out = velkid.singlediode(*cell)
    ref = Cell(*cell)
    exact = list(figures(ref))
    v_oc, v_mp = float(out["v_oc"]), float(out["v_mp"])
    for v in (0.5 * v_oc, 0.5 * (v_oc + v_mp)):
        exact.append(current_at(ref, v) if not math.isnan(v) else None)
    cols, worst = [], 0.0
    for figure, e in zip(COLUMNS, exact):
        if e is None:
            cols.append("NaN")
            continue
        got = float(out[figure])
        cols.append(relative_ulps(got, e))
        if not math.isnan(got):
            worst = max(worst, e.ulps(got))
    print(f"| {name} | " + " | ".join(cols) + f" | {worst:.2f} |")
