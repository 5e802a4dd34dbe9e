#!/usr/bin/env python3
"""Draws docs/fit.png: a noisy measured curve (made from the model, 40 points from -0.1 V to
0.85 V, 50 uA of Gaussian noise on the current, fixed seed) and the curve of the parameters
velkid-cli fit gives back.

  scripts/fit-picture.py BUILD/cli/velkid-cli docs/fit.png

The picture is an SVG drawing turned into PNG by rsvg-convert (Debian's librsvg2-bin)."""
import json
import subprocess
import sys
import tempfile

import numpy

cli, out = sys.argv[1], sys.argv[2]
cell = {"S": 1.0, "Jph": 0.03, "Rs": 0.5, "Rsh": 1000.0, "Jo": 1e-12, "n": 1.3, "T": 300.0}


def curve(c, voltages):
    """The single-diode current at each voltage (load convention, A), by bisection on the
    implicit equation in double precision: good enough for a picture, and independent of the
    program it illustrates."""
    vt = c["n"] * 1.380649e-23 / 1.602176634e-19 * c["T"]
    il, i0 = c["Jph"] * c["S"], c["Jo"] * c["S"]
    low = numpy.full_like(voltages, -10.0 * il - 1.0)
    high = numpy.full_like(voltages, 10.0)
    for _ in range(200):
        mid = 0.5 * (low + high)
        vj = voltages - c["Rs"] * mid
        excess = i0 * numpy.expm1(numpy.minimum(vj / vt, 700.0)) - il + vj / c["Rsh"] - mid
        low, high = numpy.where(excess > 0, mid, low), numpy.where(excess > 0, high, mid)
    return numpy.column_stack([voltages, 0.5 * (low + high)])


rng = numpy.random.default_rng(20270101)
chosen = curve(cell, numpy.linspace(-0.1, 0.85, 40))
measured = chosen + numpy.column_stack([numpy.zeros(len(chosen)), rng.normal(0, 5e-5, len(chosen))])
with tempfile.NamedTemporaryFile("w", suffix=".csv") as data:
    data.write("V,I\n" + "".join(f"{v!r},{i!r}\n" for v, i in measured))
    data.flush()
    report = json.loads(subprocess.run([cli, "fit", "--json", "--area", "1", data.name],
                                       capture_output=True, check=True).stdout)
fitted = dict(cell, **report["fit"])
model = curve(fitted, numpy.linspace(-0.2, 0.9, 551))

# The chart: V across, I in mA up, the power quadrant below the axis as Velkid draws it.
W, H, left, right, top, bottom = 640, 470, 70, 20, 20, 165
vlo, vhi, ilo, ihi = -0.2, 0.9, -35.0, 15.0


def x(v): return left + (v - vlo) / (vhi - vlo) * (W - left - right)
def y(i): return top + (ihi - i) / (ihi - ilo) * (H - top - bottom)


svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" font-family="DejaVu Sans" font-size="12">',
       f'<rect width="{W}" height="{H}" fill="white"/>',
       f'<rect x="{left}" y="{top}" width="{W - left - right}" height="{H - top - bottom}" fill="none" stroke="black"/>']
for v in numpy.arange(-0.2, 0.91, 0.1):
    svg.append(f'<line x1="{x(v)}" y1="{y(ilo)}" x2="{x(v)}" y2="{y(ihi)}" stroke="#ddd"/>')
    svg.append(f'<text x="{x(v)}" y="{y(ilo) + 16}" text-anchor="middle">{v:.1f}</text>')
for i in numpy.arange(-30, 16, 10):
    svg.append(f'<line x1="{x(vlo)}" y1="{y(i)}" x2="{x(vhi)}" y2="{y(i)}" stroke="#ddd"/>')
    svg.append(f'<text x="{left - 6}" y="{y(i) + 4}" text-anchor="end">{i:.0f}</text>')
svg.append(f'<line x1="{x(vlo)}" y1="{y(0)}" x2="{x(vhi)}" y2="{y(0)}" stroke="#888"/>')
svg.append(f'<text x="{(left + W - right) / 2}" y="{y(ilo) + 34}" text-anchor="middle">V [V]</text>')
svg.append(f'<text x="18" y="{(top + y(ilo)) / 2}" text-anchor="middle" transform="rotate(-90 18 {(top + y(ilo)) / 2})">I [mA]</text>')
path = " ".join(f"{x(v):.2f},{y(i * 1e3):.2f}" for v, i in model if vlo <= v <= vhi and ilo <= i * 1e3 <= ihi)
svg.append(f'<polyline points="{path}" fill="none" stroke="#c00" stroke-width="1.5"/>')
for v, i in measured:
    svg.append(f'<circle cx="{x(v):.2f}" cy="{y(i * 1e3):.2f}" r="3" fill="none" stroke="#036" stroke-width="1.2"/>')
legend_y = y(ilo) + 56
svg.append(f'<circle cx="{left + 6}" cy="{legend_y - 4}" r="3" fill="none" stroke="#036" stroke-width="1.2"/>')
svg.append(f'<text x="{left + 16}" y="{legend_y}">measured: 40 points of the cell below, 50 µA of noise on the current</text>')
svg.append(f'<line x1="{left}" y1="{legend_y + 16}" x2="{left + 12}" y2="{legend_y + 16}" stroke="#c00" stroke-width="1.5"/>')
svg.append(f'<text x="{left + 16}" y="{legend_y + 20}">model of the fitted parameters (rms residual {report["rms"] * 1e6:.1f} µA)</text>')
units = {"Jph": "A/cm²", "Rs": "Ω", "Rsh": "Ω", "Jo": "A/cm²", "n": ""}
for row, name in enumerate(("Jph", "Rs", "Rsh", "Jo", "n")):
    lo, hi = report["ci95"][name]
    text = (f'{name}: true {cell[name]:.4g}, fitted {report["fit"][name]:.4g} ± {report["stderr"][name]:.2g}, '
            f'95 % [{lo:.4g}, {hi:.4g}] {units[name]}')
    svg.append(f'<text x="{left}" y="{legend_y + 40 + 14 * row}" font-size="11">{text}</text>')
svg.append("</svg>")
with tempfile.NamedTemporaryFile("w", suffix=".svg", encoding="utf-8") as drawing:
    drawing.write("\n".join(svg))
    drawing.flush()
    subprocess.run(["rsvg-convert", "-o", out, drawing.name], check=True)
