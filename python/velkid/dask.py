"""velkid over a Dask DataFrame, partition by partition.

``velkid.dask.singlediode(ddf)`` takes a Dask DataFrame with the five parameter columns
(``velkid.PARAMETER_COLUMNS``) and returns it with the seven figure columns
(``velkid.SINGLEDIODE_COLUMNS``) added. Each partition is solved by ``velkid.singlediode`` on
the worker that holds it, so the figures are bit for bit those of one process.

``velkid.dask.fit(ddf, by=...)`` fits one measured curve per group of rows
(``velkid.fit_single_diode``, in V and A) and returns a Dask DataFrame with one row per group
(``FIT_COLUMNS``). A group whose key is NaN (or None) is a group of its own.
"""

import numpy as np
import pandas as pd

import velkid

__all__ = ["singlediode", "fit", "FIT_COLUMNS"]

_VALUE_COLUMNS = velkid.SINGLE_DIODE_FIT_PARAMETERS
_STDERR_COLUMNS = tuple(f"{p}_stderr" for p in velkid.SINGLE_DIODE_FIT_PARAMETERS)
_NUMBER_COLUMNS = _VALUE_COLUMNS + _STDERR_COLUMNS + ("n", "n_stderr", "rms")
# One row per group: the five values in SI units (velkid.SINGLE_DIODE_FIT_UNITS), their
# standard errors, n per cell and its standard error (NaN without cells_in_series and
# temperature), the rms (A), the points, and "fitted" or why not (FitError.status, or
# "bad_input" for points velkid.fit_single_diode refuses) with the reason ("" when fitted).
FIT_COLUMNS = _NUMBER_COLUMNS + ("points", "status", "error")


def _partition(frame, threads):
    solved = velkid.singlediode(*(frame[c].to_numpy() for c in velkid.PARAMETER_COLUMNS),
                                threads=threads)
    out = frame.copy()
    for name in velkid.SINGLEDIODE_COLUMNS:
        out[name] = np.asarray(solved[name])
    return out


def singlediode(ddf, *, threads=1):
    """ddf with the columns i_sc, v_oc, i_mp, v_mp, p_mp, i_x and i_xx added (lazily).

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        With the columns ``velkid.PARAMETER_COLUMNS``.
    threads : int or None
        The threads each partition's solve uses on its worker (1 suits a worker that runs one
        task per core; None uses all of the worker's cores).

    Returns
    -------
    dask.dataframe.DataFrame

    Raises
    ------
    TypeError
        ddf is not a Dask DataFrame.
    ValueError
        A parameter column is missing, or a figure column is there already.

    Examples
    --------
    >>> solved = velkid.dask.singlediode(dd.from_pandas(frame, npartitions=4))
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


def _first_missing(points, column):
    """The label of the first row (in the frame's order) whose value in column is not finite."""
    values = points[column].to_numpy(dtype=np.float64)
    bad = np.flatnonzero(~np.isfinite(values))
    if not bad.size:
        return None
    return f"{column} must be finite, got {values[bad[0]]!r} in the row {points.index[bad[0]]!r}"


def _fit_row(group, voltage, current, settings):
    # The points in the frame's order (by its index), so the row does not depend on how the rows
    # were partitioned or shuffled into their group.
    points = group.sort_index(kind="mergesort")
    row = dict.fromkeys(_NUMBER_COLUMNS, np.nan)
    row.update(points=len(points), status="fitted", error="")
    problem = _first_missing(points, voltage) or _first_missing(points, current)
    if problem:
        row.update(status="bad_input", error=problem)
        return pd.Series(row, index=list(FIT_COLUMNS), dtype=object)
    try:
        result = velkid.fit_single_diode(points[voltage].to_numpy(), points[current].to_numpy(),
                                         **settings)
    except velkid.FitError as error:
        row.update(status=error.status, error=error.reason)
    except ValueError as error:
        row.update(status="bad_input", error=str(error))
    else:
        for value, stderr in zip(_VALUE_COLUMNS, _STDERR_COLUMNS):
            row[value] = result.values[value]
            row[stderr] = result.stderr[value]
        if result.n is not None:
            row.update(n=result.n, n_stderr=result.n_stderr)
        row["rms"] = result.rms
    # One dtype per Series: the columns get theirs once the rows are together.
    return pd.Series(row, index=list(FIT_COLUMNS), dtype=object)


_FIT_DTYPES = {**{c: np.float64 for c in _NUMBER_COLUMNS}, "points": np.int64,
               "status": object, "error": object}


def fit(ddf, *, by, voltage="v", current="i", fixed=None, convention=None,
        cells_in_series=None, temperature=None):
    """One fit of the single-diode model per group of ddf's rows (lazily).

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        The measured points of many curves.
    by : str or list of str
        The column (or columns) naming a curve; a NaN key is a group of its own.
    voltage, current : str
        The columns of the points (V, A).
    fixed, convention, cells_in_series, temperature
        As velkid.fit_single_diode takes them, the same for every group.

    Returns
    -------
    dask.dataframe.DataFrame
        Indexed by the groups' keys, with the columns ``FIT_COLUMNS``. A group whose fit fails,
        or whose points are refused (naming the row by its index label), gets a row with NaN
        values, its status and the reason.

    Raises
    ------
    TypeError, ValueError
        Settings no group could be fitted with, or columns that are not there, at once.

    Examples
    --------
    >>> rows = velkid.dask.fit(ddf, by="curve").compute()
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
    velkid._api._check_single_diode_fit_settings(fixed, convention, cells_in_series,
                                                 temperature)
    settings = dict(fixed=fixed, convention=convention, cells_in_series=cells_in_series,
                    temperature=temperature)
    meta = pd.DataFrame({c: pd.Series(dtype=object) for c in FIT_COLUMNS})
    rows = ddf.groupby(by if isinstance(by, str) else keys, dropna=False)[[voltage, current]]
    return rows.apply(_fit_row, voltage, current, settings, meta=meta).astype(_FIT_DTYPES)
