"""velkid over a Dask DataFrame, partition by partition.

``velkid.dask.singlediode(ddf)`` takes a Dask DataFrame with the five parameter columns
(``velkid.PARAMETER_COLUMNS``) and returns it with the seven figure columns
(``velkid.SINGLEDIODE_COLUMNS``) added. Each partition is solved by ``velkid.singlediode`` on
the worker that holds it, so the figures are bit for bit those of one process.
"""

import numpy as np
import pandas as pd

import velkid

__all__ = ["singlediode"]


def _partition(frame, threads):
    solved = velkid.singlediode(*(frame[c].to_numpy() for c in velkid.PARAMETER_COLUMNS),
                                threads=threads)
    out = frame.copy()
    for name in velkid.SINGLEDIODE_COLUMNS:
        out[name] = solved[name]
    return out


def singlediode(ddf, *, threads=1):
    """ddf with the columns i_sc, v_oc, i_mp, v_mp, p_mp, i_x and i_xx added (lazily).

    ``threads`` is the number of threads each partition's solve uses on its worker (1 suits a
    worker that runs one task per core; None uses all of the worker's cores).
    """
    import dask.dataframe as dd

    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf must be a dask DataFrame, got {type(ddf).__name__}")
    missing = [c for c in velkid.PARAMETER_COLUMNS if c not in ddf.columns]
    if missing:
        raise ValueError(f"ddf lacks the parameter columns {missing}")
    present = [c for c in velkid.SINGLEDIODE_COLUMNS if c in ddf.columns]
    if present:
        raise ValueError(f"ddf already has the figure columns {present}")
    meta = ddf._meta.copy()
    for name in velkid.SINGLEDIODE_COLUMNS:
        meta[name] = pd.Series(dtype=np.float64)
    return ddf.map_partitions(_partition, threads, meta=meta)
