#!/usr/bin/python3
"""Times velkid.singlediode, i_from_v and v_from_i on realistic module and cell sets, one thread,
for one build or for two builds side by side (old against new, in one run); prints medians.

    /usr/bin/python3 scripts/python-speed.py build/python [OLD/python ...] [--sets N] [--repeat R]
                                               [--threads]

Module sets: IL 1-12 A, I0 1e-12-1e-8 A, Rs 0.05-1 Ohm, Rsh 50-5000 Ohm, nNsVth 0.5-3 V; cell
sets: IL 1e-3-0.05 A, I0 1e-15-1e-10 A, Rs 0-10 Ohm, Rsh 1e2-1e6 Ohm, nNsVth 0.02-0.06 V (the
spans of I0, Rsh and cell IL log-uniform), each also with every shunt inf and every shunt 1e200.
The points run from 0 to v_oc (i_from_v) and from 0 to i_sc (v_from_i). Each build runs in a
child process of its own; the builds take turns, R rounds, and each number is the median CPU
time of its R runs, with the load average of the machine beside it. --threads adds the wall time
of singlediode on module sets for 1, 2, 4 and 8 threads.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

CHILD = r"""
import json, os, sys, time
import numpy as np
import velkid

def sets(kind, n):
    r = np.random.default_rng(20270103)
    def lu(lo, hi):
        return 10 ** r.uniform(np.log10(lo), np.log10(hi), n)
    if kind == "module":
        return (r.uniform(1, 12, n), lu(1e-12, 1e-8), r.uniform(0.05, 1, n), lu(50, 5000),
                r.uniform(0.5, 3, n))
    return (lu(1e-3, 0.05), lu(1e-15, 1e-10), r.uniform(0, 10, n), lu(1e2, 1e6),
            r.uniform(0.02, 0.06, n))

n, threads = int(sys.argv[1]), sys.argv[2] == "1"
out = {}
for kind in ("module", "cell"):
    base = sets(kind, n)
    for shunt in ("finite", "inf", "1e200"):
        p = base if shunt == "finite" else base[:3] + (np.full(n, float(shunt)),) + base[4:]
        f = velkid.singlediode(*p, threads=1)
        v = f["v_oc"].to_numpy() * np.linspace(0, 1, n)
        i = f["i_sc"].to_numpy() * np.linspace(0, 1, n)
        for name, call in (("singlediode", lambda: velkid.singlediode(*p, threads=1)),
                           ("i_from_v", lambda: velkid.i_from_v(v, *p, threads=1)),
                           ("v_from_i", lambda: velkid.v_from_i(i, *p, threads=1))):
            c = time.process_time()
            call()
            out[f"{kind} {shunt} {name}"] = (time.process_time() - c) / n * 1e6
    if threads and kind == "module":
        for t in (1, 2, 4, 8):
            w = time.perf_counter()
            velkid.singlediode(*base, threads=t)
            out[f"threads {t}"] = (time.perf_counter() - w) * 1e3
print(json.dumps(out))
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds", nargs="+", help="folders holding the velkid package")
    parser.add_argument("--sets", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", action="store_true")
    args = parser.parse_args()
    runs = {b: [] for b in args.builds}
    loads = []
    for _ in range(args.repeat):
        for build in args.builds:
            env = dict(os.environ, PYTHONPATH=os.path.abspath(build))
            loads.append(os.getloadavg()[0])
            text = subprocess.run([sys.executable, "-c", CHILD, str(args.sets),
                                   "1" if args.threads else "0"], env=env, check=True,
                                  capture_output=True, text=True).stdout
            runs[build].append(json.loads(text))
    keys = list(runs[args.builds[0]][0])
    print(f"{args.sets} sets, medians of {args.repeat} runs, load average "
          f"{min(loads):.1f} to {max(loads):.1f} (median {statistics.median(loads):.1f})")
    print("| sets | shunt | call | " + " | ".join(args.builds) + " |")
    print("|---|---|---|" + "---|" * len(args.builds))
    for key in keys:
        cells = [statistics.median(r[key] for r in runs[b]) for b in args.builds]
        if key.startswith("threads"):
            label = f"| module | finite | singlediode, {key.split()[1]} threads, wall ms |"
            print(label + "".join(f" {c:.1f} |" for c in cells))
        else:
            kind, shunt, name = key.split()
            unit = "us/set" if name == "singlediode" else "us/point"
            print(f"| {kind} | {shunt} | {name}, {unit} |" + "".join(f" {c:.3f} |" for c in cells))


if __name__ == "__main__":
    sys.exit(main())
