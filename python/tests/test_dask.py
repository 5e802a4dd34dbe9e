"""velkid.dask on a local cluster of two worker processes: the same figures and the same fits as
one process."""

import os

import numpy as np
import pandas as pd
import pytest

import velkid

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


def parameter_frame(count, seed=5):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({
        "photocurrent": rng.uniform(1e-3, 10, count),
        "saturation_current": 10 ** rng.uniform(-14, -8, count),
        "resistance_series": rng.uniform(0, 1, count),
        "resistance_shunt": 10 ** rng.uniform(1, 4, count),
        "nNsVth": rng.uniform(0.02, 3, count),
        "string": np.arange(count) % 7,
    })


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def test_cluster_gives_the_single_process_figures(client):
    frame = parameter_frame(2_000)
    ddf = dd.from_pandas(frame, npartitions=4)
    solved = velkid.dask.singlediode(ddf)
    assert list(solved.columns) == list(frame.columns) + list(velkid.SINGLEDIODE_COLUMNS)
    result = client.compute(solved).result()
    # Two worker processes of their own.
    pids = set(client.run(os.getpid).values())
    assert len(pids) == 2 and os.getpid() not in pids
    alone = velkid.singlediode(*(frame[c] for c in velkid.PARAMETER_COLUMNS), threads=1)
    pd.testing.assert_frame_equal(result[frame.columns], frame)
    for name in velkid.SINGLEDIODE_COLUMNS:
        assert np.array_equal(result[name].to_numpy().view(np.uint64),
                              alone[name].to_numpy().view(np.uint64)), name


def test_bad_frames_are_refused():
    ddf = dd.from_pandas(parameter_frame(10).drop(columns="nNsVth"), npartitions=1)
    with pytest.raises(ValueError, match="nNsVth"):
        velkid.dask.singlediode(ddf)
    with pytest.raises(TypeError, match="dask DataFrame"):
        velkid.dask.singlediode(parameter_frame(10))
    solved = velkid.dask.singlediode(dd.from_pandas(parameter_frame(10), npartitions=1))
    with pytest.raises(ValueError, match="already has"):
        velkid.dask.singlediode(solved)


def curve_frame():
    """The points of several cells' curves in one frame, shuffled, with a group too short to fit
    and one whose points show no diode."""
    from test_fit import CELLS, cell_curve
    pieces = []
    for k, cell in enumerate(CELLS[:3]):
        v, i = cell_curve(cell, count=30)
        pieces.append(pd.DataFrame({"plant": "a", "curve": k, "v": v, "i": i}))
    v = np.linspace(0.0, 0.6, 20)
    pieces.append(pd.DataFrame({"plant": "b", "curve": 0, "v": v[:4], "i": v[:4]}))
    pieces.append(pd.DataFrame({"plant": "b", "curve": 1, "v": v, "i": 0.01 - v / 100.0}))
    # A fresh index in the shuffled order: from_pandas keeps the rows in the order of the index.
    return pd.concat(pieces, ignore_index=True).sample(frac=1.0, random_state=2).reset_index(
        drop=True)


def test_fit_per_group_matches_a_loop_of_fits(client):
    # Every group of the frame run through velkid.fit_single_diode in this process, its points
    # in the frame's order as velkid.dask.fit takes them: the cluster's rows to the bit,
    # failures included.
    frame = curve_frame()
    # Partitions in another order than the index's: each group's rows reach its fit out of
    # the frame's order.
    unsorted = dd.from_pandas(frame.sample(frac=1.0, random_state=5), npartitions=3, sort=False)
    rows = client.compute(velkid.dask.fit(unsorted, by=["plant", "curve"], cells_in_series=1,
                                          temperature=300.0)).result()
    assert list(rows.columns) == list(velkid.dask.FIT_COLUMNS)
    groups = frame.groupby(["plant", "curve"])
    assert sorted(rows.index) == sorted(groups.groups)
    names = velkid.SINGLE_DIODE_FIT_PARAMETERS
    for key, group in groups:
        row = rows.loc[key]
        points = group.sort_index()
        assert row["points"] == len(points)
        try:
            result = velkid.fit_single_diode(points["v"], points["i"], cells_in_series=1,
                                             temperature=300.0)
        except velkid.FitError as error:
            assert (row["status"], row["error"]) == (error.status, error.reason), key
            assert row[list(names)].isna().all(), key
            continue
        except ValueError as error:
            assert (row["status"], row["error"]) == ("bad_input", str(error)), key
            continue
        assert (row["status"], row["error"]) == ("fitted", ""), key
        expected = ([result.values[n] for n in names] + [result.stderr[n] for n in names]
                    + [result.n, result.n_stderr, result.rms])
        got = row[[*names, *(f"{n}_stderr" for n in names), "n", "n_stderr", "rms"]]
        got = got.to_numpy(dtype=np.float64)
        assert np.array_equal(got.view(np.uint64), np.array(expected).view(np.uint64)), key
    assert sorted(rows["status"]) == ["bad_input", "fitted", "fitted", "fitted",
                                      "not_identifiable"]


def test_fit_keeps_nan_keys_and_names_a_bad_row_by_its_label():
    from test_fit import CELLS, cell_curve
    v, i = cell_curve(CELLS[0], count=30)
    i_bad = i.copy()
    i_bad[3] = np.nan
    frame = pd.concat([pd.DataFrame({"curve": np.nan, "v": v, "i": i}),
                       pd.DataFrame({"curve": 1.0, "v": v[::-1], "i": i_bad[::-1]})],
                      ignore_index=True)
    rows = velkid.dask.fit(dd.from_pandas(frame, npartitions=2), by="curve").compute(
        scheduler="synchronous")
    assert len(rows) == 2
    nan_row = rows[rows.index.isna()].iloc[0]
    assert nan_row["status"] == "fitted" and nan_row["points"] == 30
    bad = rows.loc[1.0]
    # Row 3 of the curve, written in reverse: the frame's row 30 + 26.
    assert bad["status"] == "bad_input"
    assert bad["error"] == "i must be finite, got nan in the row 56"


@pytest.mark.parametrize("kwargs, error, match", [
    (dict(ddf=pd.DataFrame({"c": [0], "v": [0.0], "i": [0.0]})), TypeError, "dask DataFrame"),
    (dict(by="plant"), ValueError, r"group columns \['plant'\]"),
    (dict(by=3), TypeError, "column name"),
    (dict(by="v"), ValueError, "the points' own columns"),
    (dict(voltage="u"), ValueError, "no voltage column 'u'"),
    (dict(current="name"), TypeError, "current column 'name' must hold real numbers"),
    (dict(temperature=300.0), ValueError, "go together"),
    (dict(cells_in_series=0, temperature=300.0), ValueError, "cells_in_series must be"),
    (dict(fixed={"resistance_shunt": 0.0}), ValueError, "resistance_shunt must be"),
    (dict(fixed={"x": 1.0}), ValueError, "'x' is not one of"),
    (dict(convention="up"), ValueError, "convention must be"),
])
def test_fit_refuses_bad_settings_at_once(kwargs, error, match):
    frame = pd.DataFrame({"c": [0, 0], "v": [0.0, 0.1], "i": [0.0, 1.0], "name": ["a", "b"]})
    arguments = dict(ddf=dd.from_pandas(frame, npartitions=1), by="c")
    arguments.update(kwargs)
    with pytest.raises(error, match=match):
        velkid.dask.fit(**arguments)


def test_every_function_runs_on_a_worker_and_its_errors_come_back(client):
    from test_fit import CELLS, cell_curve
    v, i = cell_curve(CELLS[0], count=30)
    cell = (0.03, 1e-12, 0.5, 1000.0, 0.0336)
    calls = [(velkid.singlediode, cell), (velkid.singlediode, (np.full(3, 0.03), *cell[1:])),
             (velkid.i_from_v, (0.3, *cell)), (velkid.v_from_i, (0.01, *cell)),
             (velkid.start, (1, 0.03, 0.5, 1000, 1e-12, 1.3, 300)),
             (velkid.fit, (v, i, 1.0, 300.0)), (velkid.fit_single_diode, (v, i))]
    futures = [client.submit(function, *args, pure=False) for function, args in calls]
    for (function, args), future in zip(calls, futures):
        remote, local = future.result(), function(*args)
        if isinstance(local, pd.DataFrame):
            pd.testing.assert_frame_equal(remote, local)
        elif isinstance(local, dict):
            assert remote == local
        elif isinstance(local, velkid.StartResult):
            assert remote.texts == local.texts and np.array_equal(remote.V, local.V)
        elif isinstance(local, (velkid.FitResult, velkid.SingleDiodeFit)):
            assert remote.values == local.values and remote.ci95 == local.ci95
        else:
            assert remote == local, function.__name__
    flat = np.linspace(0.0, 0.6, 30)
    failing = client.submit(velkid.fit_single_diode, flat, 0.01 - flat / 100.0)
    with pytest.raises(velkid.FitError) as caught:
        failing.result()
    with pytest.raises(velkid.FitError) as here:
        velkid.fit_single_diode(flat, 0.01 - flat / 100.0)
    assert type(caught.value) is velkid.FitError and caught.value.status == "not_identifiable"
    assert caught.value.reason == here.value.reason != ""
    refused = client.submit(velkid.singlediode, -1.0, *cell[1:])
    with pytest.raises(ValueError, match="photocurrent must be finite and >= 0, got -1.0"):
        refused.result()
