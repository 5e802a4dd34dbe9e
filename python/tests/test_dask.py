"""velkid.dask on a local cluster of two worker processes: the same figures as one process."""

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
