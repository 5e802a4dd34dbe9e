"""The single-diode model at 60 digits with mpmath, sharing no code with velkid.

The double inputs are taken exactly. The curve is walked along the junction voltage
Vd = V + I*Rs, where both current and voltage are explicit (I decreasing, V increasing), and every
root is found by bisection on a sign bracket, so no start or step of velkid's solver is reused.
"""

import math

import mpmath

DIGITS = 60


class Cell:
    def __init__(self, photocurrent, saturation_current, resistance_series, resistance_shunt,
                 nNsVth):
        self.il = mpmath.mpf(photocurrent)
        self.i0 = mpmath.mpf(saturation_current)
        self.rs = mpmath.mpf(resistance_series)
        self.g = 0 if resistance_shunt == float("inf") else 1 / mpmath.mpf(resistance_shunt)
        self.a = mpmath.mpf(nNsVth)

    def current(self, vd):
        return self.il - self.i0 * mpmath.expm1(vd / self.a) - self.g * vd

    def current_slope(self, vd):
        return -self.i0 * mpmath.exp(vd / self.a) / self.a - self.g

    def voltage(self, vd):
        return vd - self.current(vd) * self.rs

    def current_scale(self, vd):
        """The size of the terms that the current at vd sums: what a last digit of vd/nNsVth
        (carried through e^x) and of each term weigh in double arithmetic, A."""
        x = vd / self.a
        return self.il + self.i0 * mpmath.exp(x) * (abs(x) + 2) + self.g * abs(vd)

    def voltage_scale(self, vd):
        """The same for the voltage vd - I·Rs, V."""
        return abs(vd) + self.rs * self.current_scale(vd)


def _bisect(f, lo, hi):
    """The root of f, increasing across [lo, hi] (f(lo) <= 0 <= f(hi)), to DIGITS digits."""
    flo, fhi = f(lo), f(hi)
    assert flo <= 0 <= fhi, (lo, hi, flo, fhi)
    tolerance = mpmath.mpf(10) ** (-DIGITS + 5)
    for _ in range(4000):
        mid = (lo + hi) / 2
        if hi - lo <= tolerance * (abs(mid) + tolerance):
            return mid
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    raise AssertionError("bisection did not end")


def _bracket(f, x0):
    """A sign bracket of the increasing f, walking out from x0 with doubling steps."""
    step = mpmath.mpf(1e-3) * (1 + abs(x0))
    lo = hi = x0
    while f(lo) > 0:
        lo -= step
        step *= 2
    while f(hi) < 0:
        hi += step
        step *= 2
    return lo, hi


def junction_at_voltage(cell, v):
    def f(vd):
        return cell.voltage(vd) - v
    return _bisect(f, *_bracket(f, mpmath.mpf(v)))


def junction_at_current(cell, i):
    def f(vd):
        return i - cell.current(vd)
    return _bisect(f, *_bracket(f, mpmath.mpf(0)))


class Exact:
    """An exact value and the scale of its rounding in double arithmetic (value's unit)."""

    def __init__(self, value, scale):
        self.value = value
        self.scale = abs(value) + scale

    def ulps(self, got):
        """|got - value| in units of eps·scale: the error against what double arithmetic can
        resolve."""
        eps = mpmath.mpf(2) ** -52
        if self.scale == 0:
            return 0.0 if got == 0 else math.inf
        return float(abs(mpmath.mpf(got) - self.value) / (eps * self.scale))


def double_ulps(got, exact):
    """|got - exact| in units in the last place of exact rounded to a double (inf for NaN)."""
    if math.isnan(got):
        return math.inf
    nearest = float(exact)
    unit = math.ulp(nearest) if nearest != 0 else 5e-324
    return float(abs(mpmath.mpf(got) - exact) / unit)


def current_at(cell, v):
    with mpmath.workdps(DIGITS):
        vd = junction_at_voltage(cell, mpmath.mpf(v))
        return Exact(cell.current(vd), cell.current_scale(vd))


def voltage_at(cell, i):
    with mpmath.workdps(DIGITS):
        vd = junction_at_current(cell, mpmath.mpf(i))
        return Exact(cell.voltage(vd), cell.voltage_scale(vd))


def figures(cell):
    """i_sc, v_oc, i_mp, v_mp, p_mp as Exact."""
    with mpmath.workdps(DIGITS):
        vd_sc = junction_at_voltage(cell, mpmath.mpf(0))
        vd_oc = junction_at_current(cell, mpmath.mpf(0))
        i_sc = Exact(cell.current(vd_sc), cell.current_scale(vd_sc))
        v_oc = Exact(vd_oc, cell.voltage_scale(vd_oc))
        if cell.il == 0:
            zero = Exact(mpmath.mpf(0), mpmath.mpf(0))
            return i_sc, v_oc, zero, zero, zero

        # dP/dVd = V'·I + V·I' falls from V'·I > 0 at short circuit to V·I' < 0 at open circuit.
        def minus_power_slope(vd):
            i = cell.current(vd)
            di = cell.current_slope(vd)
            return -((1 - di * cell.rs) * i + cell.voltage(vd) * di)

        vd_mp = _bisect(minus_power_slope, vd_sc, vd_oc)
        i_mp = Exact(cell.current(vd_mp), cell.current_scale(vd_mp))
        v_mp = Exact(cell.voltage(vd_mp), cell.voltage_scale(vd_mp))
        # P = V·I: each factor's rounding, relative, adds up.
        p_mp = v_mp.value * i_mp.value
        p_mp = Exact(p_mp,
                     abs(p_mp) * (i_mp.scale / abs(i_mp.value) + v_mp.scale / abs(v_mp.value)))
        return i_sc, v_oc, i_mp, v_mp, p_mp
