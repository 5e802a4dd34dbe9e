"""velkid's numpy and pandas face: broadcasting, dtypes, the generator sign, missing values,
bad arguments, and results that do not depend on the thread count."""

import os
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import velkid
from velkid import _velkid

VT = 1.381e-23 * 300 / 1.602e-19
CELL = (0.005, 5e-14, 10.0, 50000.0, VT)


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


def random_cells(count, seed=7):
    rng = np.random.default_rng(seed)
    return (rng.uniform(1e-4, 12, count), 10 ** rng.uniform(-15, -6, count),
            rng.uniform(0, 2, count), 10 ** rng.uniform(0.5, 5, count),
            rng.uniform(0.02, 4, count))


def test_generator_sign_and_figure_relations():
    out = velkid.singlediode(*CELL)
    assert set(out) == set(velkid.SINGLEDIODE_COLUMNS)
    assert out["i_sc"] > out["i_mp"] > 0 and out["v_oc"] > out["v_mp"] > 0
    assert out["p_mp"] == pytest.approx(out["i_mp"] * out["v_mp"], rel=1e-15)
    assert velkid.i_from_v(0.0, *CELL) == out["i_sc"]
    assert velkid.i_from_v(out["v_mp"], *CELL) == pytest.approx(out["i_mp"], rel=1e-14)
    assert abs(velkid.i_from_v(out["v_oc"], *CELL)) < 1e-17
    assert velkid.v_from_i(0.0, *CELL) == out["v_oc"]
    assert velkid.i_from_v(out["v_oc"] / 2, *CELL) == out["i_x"]


@pytest.mark.parametrize("shapes", [
    [(), (), (), (), ()],
    [(5,), (), (), (), ()],
    [(4, 1), (3,), (), (1, 3), ()],
    [(2, 3, 4), (4,), (3, 1), (), (2, 1, 1)],
    [(0,), (), (), (), ()],
], ids=["scalars", "one array", "outer", "3-d", "empty"])
def test_singlediode_broadcasts_like_numpy(shapes):
    rng = np.random.default_rng(1)
    base = np.array(CELL)
    values = [base[k] * rng.uniform(0.9, 1.1, shape) if shape else base[k]
              for k, shape in enumerate(shapes)]
    shape = np.broadcast_shapes(*shapes)
    out = velkid.singlediode(*values)
    flat = [np.broadcast_to(v, shape).reshape(-1) for v in values]
    one_by_one = [velkid.singlediode(*(f[i] for f in flat)) for i in range(flat[0].size)]
    for name in velkid.SINGLEDIODE_COLUMNS:
        assert np.shape(out[name]) == shape
        got = np.asarray(out[name], dtype=np.float64)
        assert got.dtype == np.float64
        expected = np.array([o[name] for o in one_by_one]).reshape(shape)
        assert np.array_equal(bits(got), bits(expected)), name
    if shape == ():
        assert isinstance(out["v_oc"], np.float64)


@pytest.mark.parametrize("function", [velkid.i_from_v, velkid.v_from_i])
def test_curve_functions_broadcast(function):
    x = np.linspace(0.0, 0.004, 6).reshape(2, 3)
    il = np.array([[0.005], [0.006]])
    out = function(x, il, *CELL[1:])
    assert out.shape == (2, 3) and out.dtype == np.float64
    for i in range(2):
        for j in range(3):
            assert out[i, j] == function(x[i, j], il[i, 0], *CELL[1:])


@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.uint16, np.float32, np.float64])
def test_integer_and_narrow_floats_are_taken_as_their_values(dtype):
    rsh = np.array([1000, 50000], dtype=dtype)
    out = velkid.singlediode(CELL[0], CELL[1], CELL[2], rsh, CELL[4])
    expected = velkid.singlediode(CELL[0], CELL[1], CELL[2], rsh.astype(np.float64), CELL[4])
    assert np.array_equal(out["p_mp"], expected["p_mp"])


def test_missing_value_gives_nan_only_in_its_set():
    il = np.array([0.005, np.nan, 0.006])
    out = velkid.singlediode(il, *CELL[1:])
    for name in velkid.SINGLEDIODE_COLUMNS:
        assert np.isnan(out[name][1]) and not np.isnan(out[name][[0, 2]]).any(), name
    assert np.isnan(velkid.i_from_v(np.nan, *CELL))
    assert np.isnan(velkid.v_from_i(0.001, CELL[0], np.nan, *CELL[2:]))


def test_no_light_gives_zero_power_at_the_origin():
    out = velkid.singlediode(0.0, *CELL[1:])
    assert [out[k] for k in ("i_sc", "v_oc", "i_mp", "v_mp", "p_mp", "i_x", "i_xx")] == [0] * 7


def test_pandas_series_give_dataframe_on_their_index():
    index = pd.Index(["a", "b", "c"], name="string")
    il = pd.Series([0.005, 0.006, 0.007], index=index)
    frame = velkid.singlediode(il, *CELL[1:])
    assert isinstance(frame, pd.DataFrame)
    assert list(frame.columns) == list(velkid.SINGLEDIODE_COLUMNS)
    assert frame.index.equals(index)
    assert frame.loc["b", "v_oc"] == velkid.singlediode(0.006, *CELL[1:])["v_oc"]
    current = velkid.i_from_v(pd.Series([0.0, 0.3, 0.6], index=index), *CELL)
    assert isinstance(current, pd.Series) and current.index.equals(index)
    with pytest.raises(ValueError, match="share one index"):
        velkid.singlediode(il, pd.Series(CELL[1], index=[1, 2, 3]), *CELL[2:])


BAD_VALUES = [
    ("photocurrent", 0, -1e-3), ("photocurrent", 0, np.inf),
    ("saturation_current", 1, -1e-12), ("saturation_current", 1, np.inf),
    ("resistance_series", 2, -0.1), ("resistance_series", 2, np.inf),
    ("resistance_shunt", 3, 0.0), ("resistance_shunt", 3, -5.0), ("resistance_shunt", 3, -np.inf),
    ("nNsVth", 4, 0.0), ("nNsVth", 4, -VT), ("nNsVth", 4, np.inf),
]


@pytest.mark.parametrize("name, place, value", BAD_VALUES,
                         ids=[f"{n} {v}" for n, _, v in BAD_VALUES])
def test_value_outside_model_names_parameter_and_place(name, place, value):
    arguments = [np.full(4, c) for c in CELL]
    arguments[place] = arguments[place].copy()
    arguments[place][2] = value
    for function, extra in [(velkid.singlediode, ()), (velkid.i_from_v, (0.1,)),
                            (velkid.v_from_i, (0.001,))]:
        with pytest.raises(ValueError, match=rf"^{name} must .* at index \(2,\)"):
            function(*extra, *arguments)


@pytest.mark.parametrize("bad, error, words", [
    ("0.005", TypeError, "photocurrent must be real numbers"),
    (None, TypeError, "photocurrent must be real numbers"),
    (1 + 2j, TypeError, "photocurrent must be real numbers"),
    (np.array(["2020-01-01"], dtype="datetime64[D]"), TypeError,
     "photocurrent must be real numbers"),
    ([[0.005, 0.006], [0.007]], ValueError, "photocurrent is not an array of numbers"),
    (np.zeros(3), ValueError, "cannot be broadcast together: photocurrent \\(3,\\)"),
], ids=["text", "None", "complex", "dates", "ragged", "shape"])
def test_wrong_type_or_shape_is_refused_clearly(bad, error, words):
    with pytest.raises(error, match=words):
        velkid.singlediode(bad, CELL[1], CELL[2], np.ones(2) * CELL[3], CELL[4])


def test_infinite_voltage_or_current_is_refused():
    with pytest.raises(ValueError, match="voltage must be finite"):
        velkid.i_from_v([0.1, np.inf], *CELL)
    with pytest.raises(ValueError, match="current must be finite"):
        velkid.v_from_i(-np.inf, *CELL)


@pytest.mark.parametrize("threads, error", [(0, ValueError), (1.5, TypeError), (True, TypeError)])
def test_bad_thread_count_is_refused(threads, error):
    with pytest.raises(error, match="threads"):
        velkid.singlediode(*CELL, threads=threads)


def test_infinite_shunt_is_no_shunt():
    out = velkid.singlediode(*CELL[:3], np.inf, CELL[4])
    near = velkid.singlediode(*CELL[:3], 1e300, CELL[4])
    for name in velkid.SINGLEDIODE_COLUMNS:
        assert out[name] == pytest.approx(near[name], rel=1e-15)


def test_points_of_sets_side_by_side_are_each_their_own():
    """Points of one set in a row share a model; a change of set, in any argument, is seen."""
    cells = random_cells(40)
    base = np.array(cells)
    rows = np.repeat(base, 3, axis=1)  # each set three times in a row ...
    rows[:, 1::3] = np.roll(base, 1, axis=1)  # ... with another between
    for k in range(5):  # and sets that differ in one argument only
        rows[k, 60 + 3 * k] = np.nextafter(rows[k, 60 + 3 * k], np.inf)
    v = 0.5 * rows[4]
    together = velkid.i_from_v(v, *rows, threads=1)
    alone = [velkid.i_from_v(v[j], *rows[:, j]) for j in range(rows.shape[1])]
    assert np.array_equal(bits(together), bits(np.array(alone)))
    i = 0.5 * rows[0]
    together = velkid.v_from_i(i, *rows, threads=1)
    alone = [velkid.v_from_i(i[j], *rows[:, j]) for j in range(rows.shape[1])]
    assert np.array_equal(bits(together), bits(np.array(alone)))


def test_results_do_not_depend_on_thread_count():
    cells = random_cells(12_007)  # not a multiple of any thread count below: uneven chunks
    one = velkid.singlediode(*cells, threads=1)
    for threads in (2, 3, 8):
        many = velkid.singlediode(*cells, threads=threads)
        for name in velkid.SINGLEDIODE_COLUMNS:
            assert np.array_equal(bits(one[name]), bits(many[name])), (threads, name)
    v = np.linspace(-0.1, 1.0, cells[0].size)
    assert np.array_equal(bits(velkid.i_from_v(v, *cells, threads=1)),
                          bits(velkid.i_from_v(v, *cells, threads=5)))
    i = np.linspace(0.0, 1.0, cells[0].size) * cells[0]
    assert np.array_equal(bits(velkid.v_from_i(i, *cells, threads=1)),
                          bits(velkid.v_from_i(i, *cells, threads=5)))


# Run in a child whose address space leaves room for a few thread stacks only, so that most of
# the threads asked for cannot start: their sets are solved all the same, and nothing aborts.
THREADS_REFUSED = """
import resource, sys
import numpy as np
import velkid
sys.path.insert(0, sys.argv[1])
from test_api import random_cells
cells = random_cells(40_000, seed=3)
alone = velkid.singlediode(*cells, threads=1)
pages = int(open("/proc/self/statm").read().split()[0])
room = pages * resource.getpagesize() + 48 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (room, resource.getrlimit(resource.RLIMIT_AS)[1]))
many = velkid.singlediode(*cells, threads=64)
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY,) * 2)
same = all(np.array_equal(alone[k].view(np.uint64), many[k].view(np.uint64)) for k in alone)
print("same" if same else "differ")
"""


def test_threads_the_system_refuses_leave_their_sets_to_the_caller():
    here = os.path.dirname(os.path.abspath(__file__))
    child = subprocess.run([sys.executable, "-c", THREADS_REFUSED, here], capture_output=True,
                           text=True, timeout=60)
    assert child.returncode == 0, child.stderr[-2000:]
    assert child.stdout.strip() == "same"


def test_two_python_threads_get_what_one_gets():
    cells = random_cells(6_000, seed=11)
    alone = velkid.singlediode(*cells, threads=1)["p_mp"]
    results = [None, None]

    def run(slot):
        results[slot] = velkid.singlediode(*cells, threads=2)["p_mp"]

    workers = [threading.Thread(target=run, args=(k,)) for k in range(2)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for r in results:
        assert np.array_equal(bits(r), bits(alone))


def test_vectorised_call_releases_the_gil():
    # Another Python thread runs while the solver works: it logs the time while the solver's
    # thread, inside the C++ call, cannot. With the GIL held throughout, no log entry could
    # fall in the middle of the call.
    cells = [np.ascontiguousarray(c) for c in random_cells(60_000, seed=3)]
    span = {}
    started = threading.Event()

    def solve():
        started.set()
        span["begin"] = time.monotonic()
        _velkid.singlediode(*cells, cells[0].shape, 1)
        span["end"] = time.monotonic()

    worker = threading.Thread(target=solve)
    log = []
    worker.start()
    started.wait()
    while worker.is_alive():
        log.append(time.monotonic())
    worker.join()
    middle_begin = span["begin"] + 0.25 * (span["end"] - span["begin"])
    middle_end = span["begin"] + 0.75 * (span["end"] - span["begin"])
    assert any(middle_begin < t < middle_end for t in log)


def test_names_and_units_are_the_one_table_of_every_face():
    # The parameters' names and plain units come from the table the window and velkid-cli's
    # JSON use (output/parameter_units.h): Ohm where the window writes Ω, "1" for n.
    si = {"photocurrent": "A", "saturation_current": "A", "resistance_series": "Ohm",
          "resistance_shunt": "Ohm", "nNsVth": "V"}
    assert velkid.SINGLE_DIODE_FIT_UNITS == si
    assert {name: velkid.UNITS[name] for name in velkid.PARAMETER_COLUMNS} == si
    assert velkid.FIT_UNITS == {"Jph": "A/cm^2", "Rs": "Ohm", "Rsh": "Ohm", "Jo": "A/cm^2",
                                "n": "1"}
