"""velkid over a Dask DataFrame, partition by partition.

``velkid.dask.singlediode(ddf)`` takes a Dask DataFrame with the five parameter columns
(``velkid.PARAMETER_COLUMNS``) and returns it with the seven figure columns
(``velkid.SINGLEDIODE_COLUMNS``) added. Each partition is solved by ``velkid.singlediode`` on
the worker that holds it, so the figures are bit for bit those of one process.

``velkid.dask.fit(ddf, by=..., area=..., temperature=...)`` fits one measured curve per group
of rows (``velkid.fit``) and returns a Dask DataFrame with one row per group: the five fitted
values, their standard errors, the rms, the points and the status (``FIT_COLUMNS``).
"""

import numpy as np
import pandas as pd

import velkid

__all__ = ["singlediode", "fit", "FIT_COLUMNS"]

# One row per group: the values in the window's units (velkid.FIT_UNITS), their standard errors,
# the rms (A), the points, and "fitted" or why not (FitError.status, or "bad_input" for points
# velkid.fit refuses) with the reason ("" when fitted).
FIT_COLUMNS = (velkid.FIT_PARAMETERS + tuple(f"{p}_stderr" for p in velkid.FIT_PARAMETERS)
               + ("rms", "points", "status", "error"))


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


def _fit_row(group, voltage, current, area, temperature, fixed, convention):
    # The points in order of voltage (then current), so the row does not depend on how the rows
    # were partitioned or shuffled into their group.
    points = group.sort_values([voltage, current], kind="mergesort")
    row = dict.fromkeys(FIT_COLUMNS[:-4], np.nan)
    row.update(rms=np.nan, points=len(points), status="fitted", error="")
    try:
        result = velkid.fit(points[voltage].to_numpy(), points[current].to_numpy(), area,
                            temperature, fixed, convention)
    except velkid.FitError as error:
        row.update(status=error.status, error=error.reason)
    except ValueError as error:
        row.update(status="bad_input", error=str(error))
    else:
        for name in velkid.FIT_PARAMETERS:
            row[name] = result.values[name]
            row[f"{name}_stderr"] = result.stderr[name]
        row["rms"] = result.rms
    # One dtype per Series: the columns get theirs once the rows are together.
    return pd.Series(row, index=list(FIT_COLUMNS), dtype=object)


_FIT_DTYPES = {**{c: np.float64 for c in FIT_COLUMNS[:-3]}, "points": np.int64,
               "status": object, "error": object}


def fit(ddf, *, by, voltage="v", current="i", area, temperature, fixed=None, convention=None):
    """One fit per group of ddf's rows (lazily): a Dask DataFrame indexed by the groups' keys
    with the columns FIT_COLUMNS.

    ``by``: the column (or list of columns) naming a curve; ``voltage``, ``current``: the
    columns of its points (V, A); ``area`` (cm^2), ``temperature`` (K), ``fixed`` and
    ``convention`` as velkid.fit takes them, the same for every group. A group whose fit fails,
    or whose points velkid.fit refuses, gets a row with NaN values, its status and the reason.
    Settings no group could be fitted with raise ValueError or TypeError at once.
    """
    import dask.dataframe as dd

    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf must be a dask DataFrame, got {type(ddf).__name__}")
    keys = [by] if isinstance(by, str) else list(by) if isinstance(by, (list, tuple)) else []
    if not keys or not all(isinstance(k, str) for k in keys):
        raise TypeError("by must be a column name or a list of column names")
    for role, name in (("voltage", voltage), ("current", current)):
        if name not in ddf.columns:
            raise ValueError(f"ddf has no {role} column {name!r}")
        if ddf[name].dtype.kind not in "iuf":
            raise TypeError(f"the {role} column {name!r} must hold real numbers, got dtype "
                            f"{ddf[name].dtype}")
    missing = [k for k in keys if k not in ddf.columns]
    if missing:
        raise ValueError(f"ddf lacks the group columns {missing}")
    overlap = [k for k in keys if k in (voltage, current)]
    if overlap:
        raise ValueError(f"the group columns {overlap} are the points' own columns")
    velkid._check_fit_settings(area, temperature, fixed, convention)
    meta = pd.DataFrame({c: pd.Series(dtype=object) for c in FIT_COLUMNS})
    rows = ddf.groupby(by if isinstance(by, str) else keys)[[voltage, current]].apply(
        _fit_row, voltage, current, area, temperature, fixed, convention, meta=meta)
    return rows.astype(_FIT_DTYPES)
