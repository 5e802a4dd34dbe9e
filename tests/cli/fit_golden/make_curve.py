#!/usr/bin/python3
"""Writes noisy_cell.csv: one cell's exact curve (the single-diode model solved to 40 digits
with mpmath) at 426 voltages from 0 to 0.85 V (2 mV apart), plus independent Gaussian noise of
20 uA on the current from a fixed seed. Run once; the file it wrote is committed and is the
golden input of fit_golden_test.py (rerunning it must give the same file byte for byte)."""
import os
import random

import mpmath

mpmath.mp.dps = 40
# The cell: 1 cm^2, Jph 30 mA/cm^2, Rs 0.5 ohm, Rsh 1000 ohm, Jo 1e-12 A/cm^2, n 1.3, 300 K,
# with velkid's constants k = 1.381e-23 J/K and q = 1.602e-19 C.
JPH, RS, RSH, JO, N, T = (mpmath.mpf(x) for x in ("0.03", "0.5", "1000", "1e-12", "1.3", "300"))
VT = N * mpmath.mpf("1.381e-23") * T / mpmath.mpf("1.602e-19")
SIGMA = 20e-6  # A
SEED = 1


def current(v):
    """The exact current at voltage v in the load convention (negative under light)."""
    def f(i):
        vj = v - RS * i
        return JO * mpmath.expm1(vj / VT) - JPH + vj / RSH - i
    return mpmath.findroot(f, (mpmath.mpf(-1), mpmath.mpf(1)), solver="anderson")


def main():
    noise = random.Random(SEED)
    lines = ["V [V],I [A]\n"]
    for k in range(426):
        v = mpmath.mpf(k) * mpmath.mpf("0.002")
        i = float(current(v)) + noise.gauss(0.0, SIGMA)
        lines.append(f"{float(v):.3f},{i:.9e}\n")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "noisy_cell.csv")
    with open(path, "w", encoding="utf-8", newline="") as stream:
        stream.writelines(lines)


if __name__ == "__main__":
    main()
