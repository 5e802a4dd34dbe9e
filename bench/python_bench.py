#!/usr/bin/python3
"""Benchmarks of the Python module velkid; prints medians.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--sets N] [--repeat R]

1. velkid.singlediode on N parameter sets (100,000 by default) on one thread: CPU time per set.
2. The same on 1, 2, 4, ... threads up to the cores this process may use: wall time, speed-up.
3. The overhead of one call with scalar arguments (singlediode and i_from_v).
4. velkid.start with the window's defaults against the C++ START benchmark
   (build/bench/velkid_bench, BM_StartDefaults/fast), when that program is built.
5. With --dask N: velkid.dask.singlediode on N sets on a LocalCluster of --workers worker
   processes (one thread each), against one process: wall time and whether every figure is the
   same bit for bit.
6. With --interrupt R: Ctrl-C in each long call (python/tests/interrupt_child.py), R times
   each at a random moment: the median and the largest time from the SIGINT to the
   KeyboardInterrupt, and how long the call runs uninterrupted.
"""
import argparse
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import time

import numpy as np

import velkid

HERE = os.path.dirname(os.path.abspath(__file__))


def random_cells(count, seed=1):
    """Laboratory cells to modules, the ranges of the tests."""
    rng = np.random.default_rng(seed)
    return (rng.uniform(1e-4, 12, count), 10 ** rng.uniform(-15, -6, count),
            rng.uniform(0, 2, count), 10 ** rng.uniform(0.5, 5, count),
            rng.uniform(0.02, 4, count))


def median_of(repeat, function):
    """Median wall and CPU seconds of function()."""
    walls, cpus = [], []
    for _ in range(repeat):
        w, c = time.perf_counter(), time.process_time()
        function()
        cpus.append(time.process_time() - c)
        walls.append(time.perf_counter() - w)
    return statistics.median(walls), statistics.median(cpus)


def cpp_start_ms(binary):
    if not os.path.exists(binary):
        return None
    out = subprocess.run([binary, "--benchmark_filter=BM_StartDefaults/fast$",
                          "--benchmark_repetitions=9", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale, b["cpu_time"] * scale
    return None


def dask_run(count, workers, partitions):
    import dask.dataframe as dd
    import distributed
    import pandas as pd

    frame = pd.DataFrame(dict(zip(velkid.PARAMETER_COLUMNS, random_cells(count, seed=2))))
    alone_start = time.perf_counter()
    alone = velkid.singlediode(*(frame[c] for c in velkid.PARAMETER_COLUMNS), threads=1)
    alone_s = time.perf_counter() - alone_start
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster):
        ddf = dd.from_pandas(frame, npartitions=partitions).persist()
        distributed.wait(ddf)
        kept, gathered = [], []
        for _ in range(3):
            # Solved and kept on the workers, as a pipeline that goes on there would.
            start = time.perf_counter()
            distributed.wait(velkid.dask.singlediode(ddf).persist())
            kept.append(time.perf_counter() - start)
            # Solved and brought back into this process as one pandas DataFrame.
            start = time.perf_counter()
            result = velkid.dask.singlediode(ddf).compute()
            gathered.append(time.perf_counter() - start)
    same = all(np.array_equal(result[c].to_numpy().view(np.uint64),
                              alone[c].to_numpy().view(np.uint64))
               for c in velkid.SINGLEDIODE_COLUMNS)
    print(f"\ndask: {count} sets in {partitions} partitions on {workers} worker processes "
          f"(medians of 3, the frame already on the workers): {statistics.median(kept):.3f} s "
          f"wall kept on the workers, {statistics.median(gathered):.3f} s gathered here; one "
          f"process, one thread: {alone_s:.3f} s; figures identical: {same}")


INTERRUPTED = ["singlediode", "i_from_v", "v_from_i", "start", "Session.start",
               "fit_single_diode", "fit"]


def interrupt_run(repeat):
    child = os.path.join(HERE, "..", "python", "tests", "interrupt_child.py")
    names = [n for n in INTERRUPTED for _ in range(repeat)]
    process = subprocess.Popen([sys.executable, child, *names], stdout=subprocess.PIPE,
                               text=True)
    latencies = {n: [] for n in INTERRUPTED}
    chance = random.Random(7)
    for name in names:
        assert process.stdout.readline().split() == ["go", name]
        time.sleep(chance.uniform(0.3, 0.8))
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        word, _, at = process.stdout.readline().split()
        assert word == "stopped", (word, name)
        latencies[name].append(float(at) - sent)
    assert process.stdout.readline().strip() == "sound"
    process.wait()
    # How long each runs to its end, once: from its "go" to its "ended".
    whole = {}
    for name in INTERRUPTED:
        runner = subprocess.Popen([sys.executable, child, name], stdout=subprocess.PIPE,
                                  text=True)
        assert runner.stdout.readline().split() == ["go", name]
        began = time.monotonic()
        word, _, at = runner.stdout.readline().split()
        assert word == "ended"
        whole[name] = f"{float(at) - began:.1f}"
        runner.wait()
    print(f"\nCtrl-C, {repeat} times in each call (load average {os.getloadavg()[0]:.1f}):")
    print("| call | median ms | largest ms | uninterrupted s |")
    print("|---|---|---|---|")
    for name in INTERRUPTED:
        print(f"| {name} | {statistics.median(latencies[name]) * 1e3:.1f} | "
              f"{max(latencies[name]) * 1e3:.1f} | {whole[name]} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sets", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--cpp-bench", default=os.path.join(HERE, "..", "build", "bench",
                                                            "velkid_bench"))
    parser.add_argument("--dask", type=int, default=0, metavar="N",
                        help="also run velkid.dask on N sets on a LocalCluster")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--partitions", type=int, default=8)
    parser.add_argument("--interrupt", type=int, default=0, metavar="R",
                        help="also interrupt each long call R times")
    args = parser.parse_args()
    cells = random_cells(args.sets)
    cores = len(os.sched_getaffinity(0))

    wall, cpu = median_of(args.repeat, lambda: velkid.singlediode(*cells, threads=1))
    print(f"singlediode, {args.sets} sets, 1 thread: {cpu / args.sets * 1e6:.3f} us CPU per set "
          f"({wall / args.sets * 1e6:.3f} us wall)")
    for name, function, first in [
            ("i_from_v", velkid.i_from_v, np.linspace(0, 1, args.sets) * cells[4] * 20),
            ("v_from_i", velkid.v_from_i, 0.5 * cells[0])]:
        wall, cpu = median_of(args.repeat, lambda: function(first, *cells, threads=1))
        print(f"{name}, {args.sets} sets, 1 thread: {cpu / args.sets * 1e6:.3f} us CPU per set")

    print(f"\nscaling ({cores} cores available), singlediode on {args.sets} sets:")
    # CPU per set stays flat while the threads do not get in each other's way; the speed-up
    # also depends on how many cores other processes leave free (the load average).
    print(f"(load average {os.getloadavg()[0]:.1f})")
    print("| threads | wall ms | speed-up | per thread | CPU us per set |")
    print("|---|---|---|---|---|")
    base = None
    counts = sorted({t for t in (1, 2, 4, 8, cores) if t <= cores})
    for threads in counts:
        wall, cpu = median_of(args.repeat, lambda: velkid.singlediode(*cells, threads=threads))
        base = base or wall
        print(f"| {threads} | {wall * 1e3:.1f} | {base / wall:.2f} | {base / wall / threads:.2f} "
              f"| {cpu / args.sets * 1e6:.3f} |")

    calls = 2000
    one = tuple(float(c[0]) for c in cells)
    wall, _ = median_of(args.repeat, lambda: [velkid.singlediode(*one) for _ in range(calls)])
    print(f"\nscalar call: singlediode {wall / calls * 1e6:.1f} us per call", end="")
    wall, _ = median_of(args.repeat, lambda: [velkid.i_from_v(0.3, *one) for _ in range(calls)])
    print(f", i_from_v {wall / calls * 1e6:.1f} us per call")

    defaults = ("0.5", "0.01", "10", "50000", "1e-13", "1", "300")
    runs = 30
    wall, cpu = median_of(args.repeat, lambda: [velkid.start(*defaults) for _ in range(runs)])
    line = f"\nstart (window defaults, fast scan): {wall / runs * 1e3:.3f} ms wall, " \
           f"{cpu / runs * 1e3:.3f} ms CPU"
    cpp = cpp_start_ms(args.cpp_bench)
    if cpp:
        line += f"; C++ START benchmark {cpp[0]:.3f} ms wall, {cpp[1]:.3f} ms CPU " \
                f"(ratio {wall / runs * 1e3 / cpp[0]:.3f})"
    print(line)
    if args.dask:
        dask_run(args.dask, args.workers, args.partitions)
    if args.interrupt:
        interrupt_run(args.interrupt)


if __name__ == "__main__":
    sys.exit(main())
