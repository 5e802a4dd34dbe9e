#!/usr/bin/python3
"""velkid-cli fit on one fixed noisy curve (fit_golden/noisy_cell.csv, written once by
fit_golden/make_curve.py from the exact model with a fixed seed) against its human table and its
--json output, byte for byte: in the C locale, in a locale whose decimal is the comma (built with
localedef when it can be), and on one core.

The expected outputs (fit_golden/noisy_cell.table, fit_golden/noisy_cell.json) were recorded
once from a run whose intervals were checked to hold the true parameters (Jph 0.03, Rs 0.5,
Rsh 1000, Jo 1e-12, n 1.3). Re-record them only for a deliberate, reviewed change of the fit or
of its output, and say in the commit why each number moved:
  cd tests/cli/fit_golden && velkid-cli fit --area 1 noisy_cell.csv > noisy_cell.table
  cd tests/cli/fit_golden && velkid-cli fit --json --area 1 noisy_cell.csv > noisy_cell.json"""
import os
import shutil
import subprocess
import sys
import tempfile

from cli_checks import check, finish

cli = os.path.abspath(sys.argv[1])
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fit_golden")
cases = {"table": ["fit", "--area", "1", "noisy_cell.csv"],
         "json": ["fit", "--json", "--area", "1", "noisy_cell.csv"]}


def expected(kind):
    with open(os.path.join(folder, "noisy_cell." + kind), "rb") as stream:
        return stream.read()


def compare(label, env, prefix=()):
    for kind, args in cases.items():
        done = subprocess.run([*prefix, cli, *args], cwd=folder, env=env, capture_output=True,
                              timeout=60)
        check(f"{label} {kind}: exit status", done.returncode == 0,
              f"{done.returncode}: {done.stderr.decode(errors='replace')}")
        want = expected(kind)
        if done.stdout != want:
            got = done.stdout.decode(errors="replace").splitlines()
            lines = want.decode().splitlines()
            first = next((k for k, (a, b) in enumerate(zip(got, lines)) if a != b),
                         min(len(got), len(lines)))
            check(f"{label} {kind}: byte for byte", False,
                  f"first difference at line {first + 1}:\n  got  {got[first:first + 1]}\n"
                  f"  want {lines[first:first + 1]}")


base = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
compare("C locale", {**base, "LC_ALL": "C"})
compare("C.UTF-8, first run", {**base, "LC_ALL": "C.UTF-8"})
compare("C.UTF-8, second run", {**base, "LC_ALL": "C.UTF-8"})
if shutil.which("taskset"):
    compare("one core", {**base, "LC_ALL": "C"}, ("taskset", "-c", "0"))
with tempfile.TemporaryDirectory() as locales:
    built = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                            os.path.join(locales, "de_DE.UTF-8")], capture_output=True)
    if built.returncode == 0:
        compare("de_DE (decimal comma)", {**base, "LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"})
    else:
        print("note: localedef cannot build de_DE.UTF-8; the comma locale is not compared")
finish("fit_golden")
