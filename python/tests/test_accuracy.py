"""velkid against the 60-digit mpmath model (reference.py) on a table of cells."""

import math

import mpmath
import numpy as np
import pytest

import velkid
from reference import Cell, current_at, double_ulps, figures, voltage_at

EPS = np.finfo(np.float64).eps
# The thermal voltage of the window's constants (q = 1.602e-19 C, k = 1.381e-23 J/K) at 300 K.
VT300 = 1.381e-23 * 300 / 1.602e-19

# (photocurrent A, saturation current A, Rs Ohm, Rsh Ohm, nNsVth V)
CELLS = {
    "window defaults": (0.005, 5e-14, 10, 50000, VT300),
    "243 cm2 wafer": (9.72, 2.43e-11, 0.005, 50, VT300),
    "100 cm2 cell": (3.5, 1e-11, 0.01, 200, 1.2 * VT300),
    "60-cell module": (6.0, 1e-9, 0.3, 300, 60 * 1.1 * VT300),
    "thin film n 2": (0.02, 1e-9, 5, 1000, 2 * VT300),
    "Rs 100 Ohm": (0.005, 5e-14, 100, 50000, VT300),
    "Rs 1 kOhm": (0.03, 1e-12, 1000, 1e6, VT300),
    "dim light": (5e-7, 5e-14, 10, 50000, VT300),
    "1 Ohm shunt": (0.01, 1e-12, 0.1, 1, VT300),
    "leaky diode": (0.03, 1e-6, 1, 1000, 1.5 * VT300),
    "Rs 0": (0.005, 5e-14, 0, 50000, VT300),
    "Rsh 1e30": (0.005, 1e-20, 10, 1e30, VT300),
    "no shunt (inf)": (0.005, 5e-14, 10, np.inf, VT300),
    "no diode current (I0 0)": (0.005, 0.0, 10, 50000, VT300),
    "denormal I0": (0.005, 1e-320, 10, 50000, VT300),
    "1000 K": (0.005, 5e-14, 10, 50000, VT300 * 1000 / 300),
    "n 0.05": (0.005, 5e-14, 10, 50000, 0.05 * VT300),
    "n 3 at 400 K": (9.72, 2.43e-11, 0.005, 50, 3 * VT300 * 400 / 300),
    "n 0.5 at 200 K": (0.005, 5e-14, 10, 50000, 0.5 * VT300 * 200 / 300),
    "concentrator": (50.0, 1e-10, 0.001, 20, 1.3 * VT300),
    "no light": (0.0, 5e-14, 10, 50000, VT300),
}

# Cells whose series resistance times photocurrent is thousands of thermal voltages: light and
# diode currents cancel, and double arithmetic alone cannot resolve their figures; the solver's
# precise path does.
SERIES_LIMITED_CELLS = {
    "n 1e-6 on the defaults": (0.005, 5e-14, 10, 50000, 1e-6 * VT300),
    "n 1e-6 on the wafer with Rs 10": (9.72, 2.43e-11, 10, 50, 1e-6 * VT300),
    "Rs 1 kOhm, n 1e-3": (0.03, 1e-12, 1000, 1e6, 1e-3 * VT300),
}

ROWS = [pytest.param(cell, id=name) for name, cell in {**CELLS, **SERIES_LIMITED_CELLS}.items()]
CURVE_ROWS = ROWS

# Errors are counted in units of eps times the size of the terms a figure is summed from
# (reference.Exact): a current near 0 that is the difference of two large ones cannot be
# resolved finer in double arithmetic. On cells without such cancellation this is the relative
# error in units in the last place.
ULPS = 8

FIGURES = ("i_sc", "v_oc", "i_mp", "v_mp", "p_mp")


def assert_close(name, got, exact, ulps=ULPS):
    assert not math.isnan(got), f"{name} is NaN (exact {mpmath.nstr(exact.value, 17)})"
    error = exact.ulps(got)
    assert error <= ulps, (
        f"{name} = {got!r}, exact {mpmath.nstr(exact.value, 20)}: {error:.1f} scaled ulps")


@pytest.mark.parametrize("cell", ROWS)
def test_singlediode_matches_60_digit_model(cell):
    out = velkid.singlediode(*cell)
    ref = Cell(*cell)
    for name, exact in zip(FIGURES, figures(ref)):
        assert_close(name, float(out[name]), exact)
    # i_x and i_xx at the voltages velkid itself took from its v_oc and v_mp.
    assert_close("i_x", float(out["i_x"]), current_at(ref, 0.5 * float(out["v_oc"])))
    assert_close("i_xx", float(out["i_xx"]),
                 current_at(ref, 0.5 * (float(out["v_oc"]) + float(out["v_mp"]))))


@pytest.mark.parametrize("cell", CURVE_ROWS)
def test_curve_matches_60_digit_model(cell):
    ref = Cell(*cell)
    exact = figures(ref)
    v_oc, i_sc = float(exact[1].value), float(exact[0].value)
    voltages = np.array([-0.1 * v_oc, 0.0, 0.3 * v_oc, 0.8 * v_oc, v_oc, 1.05 * v_oc])
    currents = velkid.i_from_v(voltages, *cell)
    for v, i in zip(voltages, currents):
        assert_close(f"i_from_v({v!r})", float(i), current_at(ref, v))
    for i in [0.0, 0.5 * i_sc, 0.99 * i_sc, -0.5 * i_sc]:
        assert_close(f"v_from_i({i!r})", float(velkid.v_from_i(i, *cell)), voltage_at(ref, i))


def random_cells(count, seed):
    """Laboratory cells to modules, drawn from wide but ordinary ranges."""
    rng = np.random.default_rng(seed)
    return np.column_stack([
        rng.uniform(1e-4, 12, count),
        10 ** rng.uniform(-15, -6, count),
        rng.uniform(0, 2, count),
        10 ** rng.uniform(0.5, 5, count),
        rng.uniform(0.02, 4, count),
    ])


def test_random_cells_match_60_digit_model():
    cells = random_cells(24, seed=2027)
    out = velkid.singlediode(*cells.T)
    for k, cell in enumerate(cells):
        for name, exact in zip(FIGURES, figures(Cell(*cell))):
            assert_close(f"cell {k} {tuple(cell)} {name}", float(out[name][k]), exact)


# Cells whose points test the finish of a double root: a module and a cell of the realistic
# ranges, the same without a shunt and with one of 1e200 Ohm, a series-limited cell (Rs·IL
# thousands of thermal voltages), a tiny thermal voltage, and Rs 0.
HARD_POINT_CELLS = {
    "module": (8.3, 3e-10, 0.35, 420.0, 1.7),
    "module, no shunt": (8.3, 3e-10, 0.35, np.inf, 1.7),
    "module, shunt 1e200": (8.3, 3e-10, 0.35, 1e200, 1.7),
    # Without a shunt, whose nine figures (Rsc's bound) take double-double and whose v_oc alone,
    # from the double tier, differs from that tier's in its last digit.
    "module, no shunt, v_oc of its own tier": (4.8598792516121154, 4.4201009845840615e-09,
                                               0.49721452586572074, np.inf, 0.68606260017791687),
    "cell": (0.031, 2e-13, 4.2, 3e4, 0.029),
    "cell, no shunt": (0.031, 2e-13, 4.2, np.inf, 0.029),
    "series-limited": (0.03, 1e-12, 1000, 1e6, 1e-3 * VT300),
    "tiny thermal voltage": (0.005, 5e-14, 10, 50000, 1e-6 * VT300),
    "Rs 0": (2.0, 1e-11, 0.0, 800.0, 0.9),
}

# Fractions of v_oc (i_from_v) and of i_sc (v_from_i): near the short circuit, across the knee,
# near and beyond the open circuit, and reverse.
VOLTAGE_FRACTIONS = (-0.5, 1e-9, 1e-4, 0.1, 0.5, 0.8, 0.9, 0.97, 0.999, 0.999999, 1.0 + 1e-6, 1.02)
CURRENT_FRACTIONS = (-0.3, 1e-9, 1e-4, 0.1, 0.5, 0.9, 0.99, 0.9999, 0.999999, 1.0 - 1e-12)


@pytest.mark.parametrize("cell", [pytest.param(c, id=n) for n, c in HARD_POINT_CELLS.items()])
def test_points_within_four_ulps_of_the_exact_answer(cell):
    """Every point within 4 units in the last place of the exact answer for its double input,
    however the solver got it (the double root finished, double-double or MPFR)."""
    with mpmath.workdps(60):
        ref = Cell(*cell)
    out = velkid.singlediode(*cell)
    v_oc, i_sc = float(out["v_oc"]), float(out["i_sc"])
    voltages = np.array([f * v_oc for f in VOLTAGE_FRACTIONS])
    currents = np.array([f * i_sc for f in CURRENT_FRACTIONS])
    for v, got in zip(voltages, velkid.i_from_v(voltages, *cell)):
        error = double_ulps(float(got), current_at(ref, float(v)).value)
        assert error <= 4, f"i_from_v({v!r}) = {float(got)!r}: {error:.1f} ulps"
    for i, got in zip(currents, velkid.v_from_i(currents, *cell)):
        exact = voltage_at(ref, float(i)).value
        error = double_ulps(float(got), exact)
        assert error <= 4, f"v_from_i({i!r}) = {float(got)!r}: {error:.1f} ulps"
    # i_sc, v_oc, i_x and i_xx are the curve's points, whichever function computes them.
    assert float(velkid.i_from_v(0.0, *cell)) == i_sc
    assert float(velkid.v_from_i(0.0, *cell)) == v_oc
    for name, v in (("i_x", 0.5 * v_oc), ("i_xx", 0.5 * (v_oc + float(out["v_mp"])))):
        assert float(out[name]) == float(velkid.i_from_v(v, *cell)), name
        assert double_ulps(float(out[name]), current_at(ref, v).value) <= 4, name
