"""Velkid's exact single-diode solver and its START for numpy, pandas and Dask.

The model is the single-diode equation in the generator convention (the current is positive at
short circuit), in SI units, with pvlib's names::

    I = IL - I0*(exp((V + I*Rs)/nNsVth) - 1) - (V + I*Rs)/Rsh

Every function broadcasts its arguments the way numpy does and returns float64 arrays (numpy
scalars for scalar arguments). Given pandas Series, ``singlediode`` returns a DataFrame on their
index. A vectorised call releases the GIL and spreads over the cores; the result is bit for bit
the same whatever the thread count.

NaN in an argument stands for a missing value: that set's results are NaN. A value outside the
model (a negative resistance, a shunt or thermal voltage not above 0, a negative photocurrent or
saturation current, an infinite value other than an infinite shunt) raises ValueError naming the
parameter and the first place where it occurs; an argument that is not real numbers raises
TypeError. A figure that the solver cannot resolve to 1e-12 in double arithmetic (cells whose
series resistance times photocurrent is thousands of thermal voltages) is NaN.
"""

import numbers
import os
from collections.abc import Mapping
import sys

import numpy as np

from . import _velkid

__all__ = ["singlediode", "i_from_v", "v_from_i", "start", "Session", "StartResult", "fit",
           "FitResult", "FitError", "FIGURES", "SINGLEDIODE_COLUMNS", "PARAMETER_COLUMNS",
           "FIT_PARAMETERS", "FIT_UNITS", "BOLTZMANN", "ELEMENTARY_CHARGE"]

# The five parameters, in the order every function takes them.
PARAMETER_COLUMNS = ("photocurrent", "saturation_current", "resistance_series",
                     "resistance_shunt", "nNsVth")
# What singlediode returns, in this order.
SINGLEDIODE_COLUMNS = ("i_sc", "v_oc", "i_mp", "v_mp", "p_mp", "i_x", "i_xx")
# START's nine figures, in the window's order.
FIGURES = ("Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "Eta", "Roc", "Rsc")

_START_PARAMETERS = ("S", "Jph", "Rs", "Rsh", "Jo", "n", "T")
# The fit's five parameters, in the order of its correlation's rows, and their units (the
# window's, as velkid-cli fit --json gives them).
FIT_PARAMETERS = tuple(_velkid.fit_parameters)
FIT_UNITS = {"Jph": "A/cm^2", "Rs": "Ohm", "Rsh": "Ohm", "Jo": "A/cm^2", "n": "1"}
# The window's constants (J/K, C): the fit's n and nNsVth are related by
# nNsVth = n * BOLTZMANN * T / ELEMENTARY_CHARGE.
BOLTZMANN = _velkid.boltzmann
ELEMENTARY_CHARGE = _velkid.elementary_charge


def __getattr__(name):
    # velkid.dask loads Dask only when it is first used.
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module 'velkid' has no attribute {name!r}")


_MAX_THREADS = 1024


def _default_threads():
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


def _thread_count(threads):
    if threads is None:
        return _default_threads()
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be a whole number, got {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, got {threads}")
    # More threads than this never pay; each set is solved alone, so the answer is the same.
    return min(int(threads), _MAX_THREADS)


def _real_array(name, value):
    """value as a float64 array; TypeError unless it holds real numbers."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be real numbers, got a {type(value).__name__}")
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:  # ragged sequences and the like
        raise ValueError(f"{name} is not an array of numbers: {error}") from None
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be real numbers, got dtype {array.dtype}")
    return array.astype(np.float64, copy=False)


def _broadcast(names, values):
    arrays = [_real_array(name, value) for name, value in zip(names, values)]
    try:
        shape = np.broadcast_shapes(*(a.shape for a in arrays))
    except ValueError:
        shapes = ", ".join(f"{n} {a.shape}" for n, a in zip(names, arrays))
        raise ValueError(f"the arguments' shapes cannot be broadcast together: {shapes}") from None
    flat = [np.ascontiguousarray(a if a.shape == shape else np.broadcast_to(a, shape)).reshape(-1)
            for a in arrays]
    return shape, flat


# What each argument must be where it is not NaN, as the C++ half checks it (Domain).
_DOMAIN_WORDS = {
    "voltage": "finite (or NaN for a missing value)",
    "current": "finite (or NaN for a missing value)",
    "photocurrent": "finite and >= 0",
    "saturation_current": "finite and >= 0",
    "resistance_series": "finite and >= 0",
    "resistance_shunt": "> 0 (np.inf for no shunt)",
    "nNsVth": "finite and > 0",
}


def _solved(answer, shape, names, flat):
    """The arrays of the C++ half's answer; ValueError for the value it found outside the
    model."""
    index, argument = answer[0], answer[1]
    if index >= 0:
        name = names[argument]
        where = ""
        if shape:
            place = tuple(int(i) for i in np.unravel_index(index, shape))
            where = f" at index {place}"
        raise ValueError(f"{name} must be {_DOMAIN_WORDS[name]}, got "
                         f"{float(flat[argument][index])!r}{where}")
    return answer[2:]


def _shaped(array, shape):
    return array.reshape(shape) if shape else array.reshape(())[()]


def _series_index(values):
    """The index of the pandas Series among values (all must share it), or None."""
    pd = sys.modules.get("pandas")  # no Series can come from a pandas not imported
    if pd is None:
        return None
    indexes = [v.index for v in values if isinstance(v, pd.Series)]
    if not indexes:
        return None
    for other in indexes[1:]:
        if not other.equals(indexes[0]):
            raise ValueError("the pandas Series arguments must share one index")
    return indexes[0]


def _series_values(values):
    import pandas as pd
    return [v.to_numpy() if isinstance(v, pd.Series) else v for v in values]


def singlediode(photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth,
                *, threads=None):
    """The cell's characteristic points.

    Returns a dict of float64 arrays (the broadcast shape of the arguments): ``i_sc`` (A),
    ``v_oc`` (V), ``i_mp`` (A), ``v_mp`` (V), ``p_mp`` (W), ``i_x`` (A, at v_oc/2) and ``i_xx``
    (A, at (v_oc + v_mp)/2). Given pandas Series, returns a DataFrame with these columns on the
    Series' index.
    """
    values = (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth)
    index = _series_index(values)
    if index is not None:
        values = _series_values(values)
    shape, flat = _broadcast(PARAMETER_COLUMNS, values)
    outs = _solved(_velkid.singlediode(*flat, _thread_count(threads)), shape, PARAMETER_COLUMNS,
                   flat)
    if index is not None:
        import pandas as pd
        if len(shape) != 1 or shape[0] != len(index):
            raise ValueError("the pandas Series arguments must be as long as their index")
        return pd.DataFrame(dict(zip(SINGLEDIODE_COLUMNS, outs)), index=index)
    return {name: _shaped(out, shape) for name, out in zip(SINGLEDIODE_COLUMNS, outs)}


def _curve(first_name, first, parameters, threads, to_voltage):
    values = (first,) + tuple(parameters)
    index = _series_index(values)
    if index is not None:
        values = _series_values(values)
    names = (first_name,) + PARAMETER_COLUMNS
    shape, flat = _broadcast(names, values)
    function = _velkid.v_from_i if to_voltage else _velkid.i_from_v
    (out,) = _solved(function(*flat, _thread_count(threads)), shape, names, flat)
    if index is not None:
        import pandas as pd
        return pd.Series(out, index=index, name="v" if to_voltage else "i")
    return _shaped(out, shape)


def i_from_v(voltage, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth, *, threads=None):
    """The current (A, positive at short circuit) at the terminal voltage (V)."""
    return _curve("voltage", voltage,
                  (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth),
                  threads, to_voltage=False)


def v_from_i(current, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth, *, threads=None):
    """The terminal voltage (V) at the current (A, positive at short circuit)."""
    return _curve("current", current,
                  (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth),
                  threads, to_voltage=True)


class StartResult:
    """What one START of the window did (read-only attributes).

    ``texts``: the nine result boxes' texts by figure name (``FIGURES``); ``values``: the numbers
    they were made from (V, A, W, a fraction, Ohm; None where a box is empty); ``computed``:
    whether this START wrote each box; ``V``, ``I`` (V, A, the model's sign: negative under
    light) and ``plot_mA``: the found points as float64 arrays; ``lines``: the listed points'
    lines; ``listing``: the listing text as Save As writes it; ``refusal``: None or a dict
    (``kind``: not_a_number, beyond_double, out_of_range or undecidable; ``parameter``: S, Jph,
    Rs, Rsh, Jo, n, T or None; ``text``); ``error``: None or a dict (``kind``: invalid,
    zero_divide or overflow; ``site``; ``figure``; ``voltage``); ``message``: the box that ended
    START, as the window shows it, or None; ``completed``: neither a refusal nor an error.
    """

    __slots__ = ("parameters_read", "completed", "refusal", "error", "message",
                 "exp_overflow_reports", "texts", "values", "computed", "V", "I", "plot_mA",
                 "lines", "listing")

    def __init__(self, fields):
        for name in self.__slots__:
            object.__setattr__(self, name, fields[name])
        for array in (self.V, self.I, self.plot_mA):
            array.setflags(write=False)

    def __setattr__(self, name, value):
        raise AttributeError("a StartResult is read-only")

    def __repr__(self):
        if self.refusal:
            state = f"refused={self.refusal['kind']}"
        elif self.error:
            state = f"error={self.error['kind']}"
        else:
            state = "completed"
        figures = ", ".join(f"{k}={v!r}" for k, v in self.texts.items())
        return f"StartResult({state}, {len(self.V)} points, {figures})"


def _start_text(name, value):
    if isinstance(value, str):
        try:
            value.encode("utf-8")
        except UnicodeEncodeError as error:  # a lone surrogate, as os.fsdecode makes them
            raise ValueError(f"{name} must be a text of Unicode characters: {error}") from None
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number or a text, got {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    number = float(value)
    if not np.isfinite(number):
        raise ValueError(f"{name} must be finite, got {number!r}")
    return repr(number)


def _start_texts(values):
    return [_start_text(name, value) for name, value in zip(_START_PARAMETERS, values)]


def _check_literal(literal):
    if not isinstance(literal, bool):
        raise TypeError(f"literal must be True or False, got {type(literal).__name__}")


class Session:
    """The window without a screen: START, CLEAR and Save As one after another, each seeing what
    the last left (the working fields, the nine boxes, the listing), as in the window.

    ``start`` takes what ``velkid.start`` takes and returns a StartResult (whose ``listing`` is
    the one on show: a text START could not read leaves the earlier one); ``clear`` empties the
    boxes and the listing; ``save(path)`` writes the listing START wrote to path atomically and
    raises OSError with the window's error report when it cannot.
    """

    def __init__(self, literal=False):
        _check_literal(literal)
        self._session = _velkid.Session(literal)

    def start(self, S, Jph, Rs, Rsh, Jo, n, T):
        return StartResult(self._session.start(_start_texts((S, Jph, Rs, Rsh, Jo, n, T))))

    def clear(self):
        self._session.clear()

    def save(self, path):
        name = os.fsencode(path)  # any name the file system takes, UTF-8 or not
        saved, report = self._session.save(name)
        if not saved:
            raise OSError(f"{os.fsdecode(name)}:{report.decode('utf-8', 'replace')}")


def start(S, Jph, Rs, Rsh, Jo, n, T, literal=False):
    """The window's START with the seven parameters, in the window's units (cm^2, A/cm^2, Ohm,
    Ohm, A/cm^2, 1, K), each a number or the text typed into its box, on a fresh window.

    A number is passed as the shortest text that reads back as it (``repr``), which START reads
    as the window reads a typed text. ``literal=True`` scans every 1e-08 A step (velkid-cli
    --literal). A refusal or a computation error is part of the result, not an exception.
    """
    _check_literal(literal)
    texts = _start_texts((S, Jph, Rs, Rsh, Jo, n, T))
    return StartResult(_velkid.Session(literal).start(texts))


class FitError(RuntimeError):
    """A fit that gave no result: ``status`` is ``"no_convergence"`` (the least squares did not
    converge) or ``"not_identifiable"`` (the data do not determine the parameters); ``reason``
    says what went wrong, as velkid-cli fit says it."""

    def __init__(self, status, reason):
        super().__init__(f"the fit failed ({status}): {reason}")
        self.status = status
        self.reason = reason


class FitResult:
    """The fit of a measured curve (read-only attributes), as velkid-cli fit --json gives it.

    By parameter name (``FIT_PARAMETERS``: Jph, Rs, Rsh, Jo, n in ``FIT_UNITS``, the window's
    A/cm^2, Ohm, Ohm, A/cm^2, 1): ``values``, ``stderr`` (standard errors), ``ci95`` ((low,
    high) 95 % intervals), ``profiled`` (whether the interval is the profile-likelihood one) and
    ``fixed`` (held at its value: standard error 0, interval [value, value]). ``correlation``: a
    read-only 5 x 5 float64 array in that order (fixed parameters' rows and columns 0, the
    diagonal 1). ``rms``: the root mean square of the current residuals (A); ``points``;
    ``iterations`` of the main fit; ``convention``: the data's, ``"load"`` or ``"generator"``;
    ``measured`` and ``model``: the curve's own figures and the fitted model's by the names of
    ``FIGURES``, in the window's units and sign (V, mA, mW, V, mA, a fraction, %, Ohm, Ohm; Isc
    and Imax negative under light; None where there is none).
    """

    __slots__ = ("values", "stderr", "ci95", "profiled", "fixed", "correlation", "rms", "points",
                 "iterations", "convention", "measured", "model")

    def __init__(self, fields):
        names = FIT_PARAMETERS
        fields = dict(fields)
        fields["ci95"] = list(zip(fields.pop("low"), fields.pop("high")))
        for name in ("values", "stderr", "ci95", "profiled", "fixed"):
            object.__setattr__(self, name, dict(zip(names, fields[name])))
        for name in ("correlation", "rms", "points", "iterations", "convention", "measured",
                     "model"):
            object.__setattr__(self, name, fields[name])
        self.correlation.setflags(write=False)

    def __setattr__(self, name, value):
        raise AttributeError("a FitResult is read-only")

    def __repr__(self):
        fitted = ", ".join(f"{k}={v!r}" for k, v in self.values.items())
        return f"FitResult({fitted}, rms={self.rms!r}, {self.points} points)"


def _curve_array(name, value):
    array = _real_array(name, value)
    if array.ndim != 1:
        raise ValueError(f"{name} must be a flat sequence of points, got shape {array.shape}")
    bad = np.flatnonzero(~np.isfinite(array))
    if bad.size:
        raise ValueError(f"{name} must be finite, got {float(array[bad[0]])!r} at index "
                         f"{int(bad[0])}")
    return np.ascontiguousarray(array)


def _real_number(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, got {type(value).__name__}")
    return float(value)


def _held_values(fixed):
    held = [None] * len(FIT_PARAMETERS)
    if fixed is None:
        return held
    if not isinstance(fixed, Mapping):
        raise TypeError(f"fixed must be a dict of parameter names and values, got "
                        f"{type(fixed).__name__}")
    for name, value in fixed.items():
        if name not in FIT_PARAMETERS:
            raise ValueError(f"fixed: {name!r} is not one of {', '.join(FIT_PARAMETERS)}")
        number = _real_number(f"fixed[{name!r}]", value)
        if not np.isfinite(number):
            raise ValueError(f"fixed[{name!r}] must be finite, got {number!r}")
        held[FIT_PARAMETERS.index(name)] = number
    return held


_FIT_BAD_INPUT = ("bad_request", "too_few_points")


def fit(voltage, current, area, temperature, fixed=None, convention=None):
    """Fits the single-diode model to a measured curve, as velkid-cli fit does: Jph, Rs, Rsh, Jo
    and n by least squares on the current, with the area (cm^2) and temperature (K) given.

    ``voltage`` and ``current``: the measured points in V and A (numpy arrays, lists or pandas
    Series of one length, in any order). ``fixed``: a dict of held parameters by the names of
    ``FIT_PARAMETERS`` in the window's units (``FIT_UNITS``), e.g. ``{"Jph": 0}`` for a dark
    curve. ``convention``: the data's sign, ``"generator"`` (current positive at short circuit,
    as the rest of this module) or ``"load"`` (negative under light, as the window); None detects
    it from the trend of the current.

    Returns a FitResult. A fit that fails or whose parameters the data do not determine raises
    FitError with the reason; bad input (NaN or infinite points, too few points for the free
    parameters, all voltages equal, an area, temperature or held value out of range) raises
    ValueError, arguments of the wrong kind TypeError. The GIL is released while the fit runs.
    """
    answer = _fit_answer(voltage, current, area, temperature, fixed, convention)
    _raise_unless_fitted(answer)
    return FitResult(answer)


def _fit_answer(voltage, current, area, temperature, fixed, convention):
    """The C++ half's answer (a dict with "status" and "error") for the checked arguments."""
    v = _curve_array("voltage", voltage)
    i = _curve_array("current", current)
    if v.shape != i.shape:
        raise ValueError(f"voltage and current must be as long as each other, got {v.size} and "
                         f"{i.size} points")
    S = _real_number("area", area)
    T = _real_number("temperature", temperature)
    held = _held_values(fixed)
    if convention is not None:
        if not isinstance(convention, str):
            raise TypeError(f"convention must be 'load', 'generator' or None, got "
                            f"{type(convention).__name__}")
        if convention not in ("load", "generator"):
            raise ValueError(f"convention must be 'load', 'generator' or None, got {convention!r}")
    return _velkid.fit(v, i, S, T, held, convention)


def _raise_unless_fitted(answer):
    status = answer["status"]
    if status in _FIT_BAD_INPUT:
        raise ValueError(answer["error"])
    if status != "fitted":
        raise FitError(status, answer["error"])


def _check_fit_settings(area, temperature, fixed, convention):
    """ValueError or TypeError for settings no curve can be fitted with (an area, temperature or
    held value out of range, every parameter held), as the fit itself judges them."""
    answer = _fit_answer((), (), area, temperature, fixed, convention)
    if answer["status"] == "bad_request":
        raise ValueError(answer["error"])
