"""The Python half of velkid: argument handling and result types over the C++ half (_velkid).

Every name, unit and domain comes from the C++ tables; the checks of values against the model
and the solving happen there.
"""

import math
import numbers
import os
import sys
from collections.abc import Mapping

import numpy as np

from . import _velkid  # type: ignore[attr-defined]

__version__ = _velkid.version

# The five parameters, in the order every function takes them.
PARAMETER_COLUMNS = tuple(name for name, _, _ in _velkid.parameters)
# What singlediode returns, in this order.
SINGLEDIODE_COLUMNS = tuple(name for name, _ in _velkid.singlediode_outputs)
# START's nine figures, in the window's order.
FIGURES = tuple(name for name, _ in _velkid.figures)
# The units of every argument and result, by name.
UNITS = {**{name: unit for name, unit, _ in _velkid.parameters},
         **{name: unit for name, unit in _velkid.singlediode_outputs},
         _velkid.voltage_argument[0]: _velkid.voltage_argument[1],
         _velkid.current_argument[0]: _velkid.current_argument[1]}
_START_PARAMETERS = tuple(_velkid.start_parameters)
# The window fit's five parameters, in the order of its correlation's rows, and their units.
FIT_PARAMETERS = tuple(name for name, _ in _velkid.fit_parameters)
FIT_UNITS = dict(_velkid.fit_parameters)
# fit_single_diode's five parameters, in the order of its correlation's rows, and their units.
SINGLE_DIODE_FIT_PARAMETERS = tuple(name for name, _ in _velkid.si_fit_parameters)
SINGLE_DIODE_FIT_UNITS = dict(_velkid.si_fit_parameters)
# The window's constants (J/K, C), which START and fit use:
# nNsVth = n * BOLTZMANN * T / ELEMENTARY_CHARGE.
BOLTZMANN = _velkid.boltzmann
ELEMENTARY_CHARGE = _velkid.elementary_charge
# CODATA 2018 (exact), which fit_single_diode uses for n per cell (as scipy.constants has them).
CODATA_BOLTZMANN = _velkid.codata_boltzmann
CODATA_ELEMENTARY_CHARGE = _velkid.codata_elementary_charge

# The peer library's names for its solvers: each gives Velkid's one exact answer here.
METHODS = ("lambertw", "newton", "brentq", "chandrupatla")


class _ReadOnlyMapping(Mapping):
    """A dict that cannot be changed, which pickles and copies."""

    __slots__ = ("_data",)

    def __init__(self, data):
        object.__setattr__(self, "_data", dict(data))

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)

    def __setattr__(self, name, value):
        raise AttributeError("read-only")

    def __repr__(self):
        return repr(self._data)

    def __reduce__(self):
        return (_ReadOnlyMapping, (self._data,))


def _read_only_array(array):
    """A copy of array that no one can make writeable: its memory is an immutable bytes."""
    array = np.ascontiguousarray(array)
    return np.frombuffer(array.tobytes(), dtype=array.dtype).reshape(array.shape)


def _check_method(method):
    if not isinstance(method, str):
        raise TypeError(f"method must be one of {', '.join(METHODS)}, got "
                        f"{type(method).__name__}")
    if method not in METHODS:
        raise ValueError(f"method must be one of {', '.join(METHODS)}, got {method!r}")


def _pandas():
    return sys.modules.get("pandas")  # no Series can come from a pandas not imported


def _real_array(name, value):
    """value as a float64 array: NA of a nullable dtype and masked values are NaN, bool is 0 or
    1; TypeError unless it holds real numbers."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be real numbers, got a {type(value).__name__}")
    pd = _pandas()
    if pd is not None and isinstance(value, (pd.Series, pd.DataFrame, pd.Index)):
        dtypes = [value.dtype] if not isinstance(value, pd.DataFrame) else list(value.dtypes)
        for dtype in dtypes:
            if not (pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype)):
                raise TypeError(f"{name} must be real numbers, got dtype {dtype}")
            if pd.api.types.is_complex_dtype(dtype):
                raise TypeError(f"{name} must be real numbers, got dtype {dtype}")
        return value.to_numpy(dtype=np.float64, na_value=np.nan)
    if isinstance(value, np.ma.MaskedArray):
        if value.dtype.kind not in "biuf":
            raise TypeError(f"{name} must be real numbers, got dtype {value.dtype}")
        return np.ma.filled(value.astype(np.float64), np.nan)
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:  # ragged sequences and the like
        raise ValueError(f"{name} is not an array of numbers: {error}") from None
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must be real numbers, got dtype {array.dtype}")
    return array.astype(np.float64, copy=False)


def _broadcast(names, values):
    """The arrays broadcast to one shape, contiguous; ValueError naming the shapes."""
    arrays = [_real_array(name, value) for name, value in zip(names, values)]
    try:
        shape = np.broadcast_shapes(*(a.shape for a in arrays))
    except ValueError:
        shapes = ", ".join(f"{n} {a.shape}" for n, a in zip(names, arrays))
        raise ValueError(f"the arguments' shapes cannot be broadcast together: {shapes}") from None
    # One value for every set goes as it is (the C++ half broadcasts it without a copy);
    # anything else as an array of the broadcast shape.
    return shape, [a.reshape(()) if a.size == 1 else np.asarray(np.broadcast_to(a, shape),
                                                                order="C") for a in arrays]


def _series_index(names, values):
    """The index of the first pandas Series among values; ValueError when another Series has
    another index."""
    pd = _pandas()
    if pd is None:
        return None
    first = None
    for name, value in zip(names, values):
        if isinstance(value, pd.Series):
            if first is None:
                first = (name, value.index)
            elif not value.index.equals(first[1]):
                raise ValueError(f"the pandas Series {first[0]} and {name} must share one "
                                 f"index (align them first)")
    return first


def _labelled(names, values):
    """(index of the first Series or None, the values, the broadcast shape, the flat arrays)."""
    first = _series_index(names, values)
    shape, arrays = _broadcast(names, values)
    index = None
    if first is not None and len(shape) == 1:
        if shape[0] != len(first[1]):
            raise ValueError(f"the pandas Series {first[0]} has {len(first[1])} rows, the "
                             f"arguments broadcast to {shape[0]}")
        index = first[1]
    return index, shape, arrays


def singlediode(photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth,
                *, method="lambertw", threads=None):
    """The characteristic points of the single-diode model.

    Parameters
    ----------
    photocurrent, saturation_current : array_like
        IL and I0 in A, finite and >= 0.
    resistance_series : array_like
        Rs in Ohm, finite and >= 0.
    resistance_shunt : array_like
        Rsh in Ohm, > 0 (``np.inf`` for no shunt).
    nNsVth : array_like
        n times the cells in series times the thermal voltage, in V, finite and > 0.
    method : {"lambertw", "newton", "brentq", "chandrupatla"}
        Accepted for the peer library's calls: every method gives Velkid's one exact answer.
    threads : int, optional
        Threads to solve on (default: every processor this process may use); the answer is the
        same bit for bit.

    The arguments broadcast as numpy's do; NaN (a pandas NA, a masked value) is a missing value,
    whose set's results are NaN; bool is 0 or 1.

    Returns
    -------
    dict or pandas.DataFrame
        ``i_sc`` (A), ``v_oc`` (V), ``i_mp`` (A), ``v_mp`` (V), ``p_mp`` (W), ``i_x`` (A, at
        v_oc/2) and ``i_xx`` (A, at (v_oc + v_mp)/2), generator sign (positive at short
        circuit): a dict of numpy float64 scalars for scalar input, a DataFrame for
        one-dimensional input (on the index of the first Series, if any), a dict of arrays of
        the broadcast shape for input of two or more dimensions.

    Raises
    ------
    ValueError
        A value outside the model (named, with its place), shapes that do not broadcast, pandas
        Series with different indexes, an unknown method.
    TypeError
        Arguments that are not real numbers.

    Examples
    --------
    >>> out = velkid.singlediode(0.005, 5e-14, 10.0, 50000.0, 0.0259)
    >>> round(float(out["v_oc"]), 4)
    0.7026
    """
    _check_method(method)
    values = (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth)
    index, shape, arrays = _labelled(PARAMETER_COLUMNS, values)
    outs = _velkid.singlediode(*arrays, shape, threads)
    if len(shape) == 0:
        return {name: outs[name][()] for name in SINGLEDIODE_COLUMNS}
    if len(shape) == 1:
        try:
            import pandas as pd
        except ImportError:  # without pandas, one dimension is as two
            pass
        else:
            return pd.DataFrame({name: outs[name] for name in SINGLEDIODE_COLUMNS}, index=index)
    return {name: outs[name] for name in SINGLEDIODE_COLUMNS}


def _curve(first_name, first, parameters, method, threads, to_voltage):
    _check_method(method)
    names = (first_name,) + PARAMETER_COLUMNS
    index, shape, arrays = _labelled(names, (first,) + tuple(parameters))
    function = _velkid.v_from_i if to_voltage else _velkid.i_from_v
    out = function(*arrays, shape, threads)
    if index is not None:
        import pandas as pd
        return pd.Series(out, index=index, name="v" if to_voltage else "i")
    return out if shape else out[()]


def i_from_v(voltage, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth, *, method="lambertw", threads=None):
    """The current at the terminal voltage.

    Parameters
    ----------
    voltage : array_like
        V in volts, finite (NaN: missing).
    photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth : array_like
        As for :func:`singlediode`.
    method : {"lambertw", "newton", "brentq", "chandrupatla"}
        Accepted for the peer library's calls: every method gives the one exact answer.
    threads : int, optional
        As for :func:`singlediode`.

    Returns
    -------
    numpy.ndarray, numpy.float64 or pandas.Series
        The current in A, positive at short circuit, of the broadcast shape (a Series on the
        first Series' index for one-dimensional input with a Series among it).

    Raises
    ------
    ValueError
        As for :func:`singlediode`, and an infinite voltage.
    TypeError
        Arguments that are not real numbers.

    Examples
    --------
    >>> float(velkid.i_from_v(0.0, 0.005, 5e-14, 10.0, 50000.0, 0.0259)) > 0
    True
    """
    return _curve(_velkid.voltage_argument[0], voltage,
                  (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth),
                  method, threads, to_voltage=False)


def v_from_i(current, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth, *, method="lambertw", threads=None):
    """The terminal voltage at the current.

    Parameters
    ----------
    current : array_like
        I in A, positive at short circuit, finite (NaN: missing).
    photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth : array_like
        As for :func:`singlediode`.
    method : {"lambertw", "newton", "brentq", "chandrupatla"}
        Accepted for the peer library's calls: every method gives the one exact answer.
    threads : int, optional
        As for :func:`singlediode`.

    Returns
    -------
    numpy.ndarray, numpy.float64 or pandas.Series
        The voltage in V, of the broadcast shape (a Series as :func:`i_from_v` gives one).

    Raises
    ------
    ValueError
        As for :func:`singlediode`, and an infinite current.
    TypeError
        Arguments that are not real numbers.

    Examples
    --------
    >>> round(float(velkid.v_from_i(0.0, 0.005, 5e-14, 10.0, 50000.0, 0.0259)), 4)
    0.7026
    """
    return _curve(_velkid.current_argument[0], current,
                  (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth),
                  method, threads, to_voltage=True)


def _html_table(caption, rows, header=("", "")):
    import html
    cells = "".join(f"<tr><th style='text-align:left'>{html.escape(str(k))}</th>"
                    + "".join(f"<td>{html.escape(str(v))}</td>" for v in values) + "</tr>"
                    for k, *values in rows)
    head = "".join(f"<th>{html.escape(h)}</th>" for h in header)
    return (f"<table><caption>{html.escape(caption)}</caption><thead><tr>{head}</tr></thead>"
            f"<tbody>{cells}</tbody></table>")


class StartResult:
    """What one START of the window did (read-only attributes).

    Attributes
    ----------
    texts : Mapping[str, str]
        The nine result boxes' texts by figure name (``FIGURES``).
    values : Mapping[str, float or None]
        The numbers they were made from (V, A, W, a fraction, Ohm; None where a box is empty).
    computed : Mapping[str, bool]
        Whether this START wrote each box.
    V, I, plot_mA : numpy.ndarray
        The found points (V, A in the model's sign: negative under light; mA as plotted),
        read-only.
    lines : tuple of str
        The listed points' lines.
    listing : str
        The listing text as Save As writes it.
    refusal : Mapping or None
        ``kind`` (not_a_number, beyond_double, out_of_range or undecidable), ``parameter`` (S,
        Jph, Rs, Rsh, Jo, n, T or None) and ``text``.
    error : Mapping or None
        ``kind`` (invalid, zero_divide or overflow), ``site``, ``figure`` and ``voltage``.
    message : str or None
        The box that ended START, as the window shows it.
    completed : bool
        Neither a refusal nor an error.
    parameters_read : bool
    exp_overflow_reports : int
    """

    __slots__ = ("parameters_read", "completed", "refusal", "error", "message",
                 "exp_overflow_reports", "texts", "values", "computed", "V", "I", "plot_mA",
                 "lines", "listing")

    def __init__(self, fields):
        fields = dict(fields)
        for name in ("V", "I", "plot_mA"):
            fields[name] = _read_only_array(fields[name])
        for name in ("texts", "values", "computed"):
            fields[name] = _ReadOnlyMapping(fields[name])
        for name in ("refusal", "error"):
            if fields[name] is not None:
                fields[name] = _ReadOnlyMapping(fields[name])
        fields["lines"] = tuple(fields["lines"])
        for name in self.__slots__:
            object.__setattr__(self, name, fields[name])

    def _fields(self):
        return {name: getattr(self, name) for name in self.__slots__}

    def __setattr__(self, name, value):
        raise AttributeError("a StartResult is read-only")

    def __delattr__(self, name):
        raise AttributeError("a StartResult is read-only")

    def __reduce__(self):
        return (StartResult, (self._fields(),))

    def _state(self):
        if self.refusal:
            return f"refused={self.refusal['kind']}"
        if self.error:
            return f"error={self.error['kind']}"
        return "completed"

    def __repr__(self):
        figures = ", ".join(f"{k}={v!r}" for k, v in self.texts.items())
        return f"StartResult({self._state()}, {len(self.V)} points, {figures})"

    def _repr_html_(self):
        units = dict(_velkid.figures)
        rows = [(name, self.texts[name], units[name]) for name in FIGURES]
        return _html_table(f"START: {self._state()}, {len(self.V)} points", rows,
                           ("figure", "text", "unit"))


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
        return _integer_text(int(value))
    try:
        number = float(value)
    except OverflowError:
        # Beyond the double range (a Fraction, a Decimal-like Real): its whole part as a text,
        # which START refuses as it refuses the typed text.
        return _integer_text(math.trunc(value))
    if not math.isfinite(number):
        raise ValueError(f"{name} must be finite, got {number!r}")
    return repr(number)


def _integer_text(value):
    """The decimal text of a whole number of any size (Python's own str stops at 4300 digits)."""
    if abs(value) < 10 ** 4000:
        return str(value)
    digits = []
    sign, value = ("-" if value < 0 else ""), abs(value)
    chunk = 10 ** 1000
    while value:
        value, low = divmod(value, chunk)
        digits.append(low)
    return sign + str(digits[-1]) + "".join(f"{d:01000d}" for d in reversed(digits[:-1]))


def _start_texts(values):
    return [_start_text(name, value) for name, value in zip(_START_PARAMETERS, values)]


def _check_literal(literal):
    if not isinstance(literal, bool):
        raise TypeError(f"literal must be True or False, got {type(literal).__name__}")


class Session:
    """The window without a screen: START, CLEAR and Save As one after another, each seeing what
    the last left (the working fields, the nine boxes, the listing), as in the window.

    Parameters
    ----------
    literal : bool
        Scan every 1e-08 A step (velkid-cli --literal) rather than the fast scan.

    Notes
    -----
    ``start`` takes what :func:`start` takes and returns a :class:`StartResult` (whose
    ``listing`` is the one on show: a text START could not read leaves the earlier one);
    ``clear`` empties the boxes and the listing; ``save(path)`` writes the listing START wrote
    to path atomically and raises OSError with the window's error report when it cannot. A START
    interrupted by Ctrl-C (KeyboardInterrupt) leaves the session as newly made. A Session holds
    a window's state and does not pickle; its results do.

    Examples
    --------
    >>> session = velkid.Session()
    >>> session.start(1, 0.03, 0.5, 1000, 1e-12, 1.3, 300).texts["Voc"]
    '0.81'
    """

    def __init__(self, literal=False):
        _check_literal(literal)
        self._session = _velkid.Session(literal)

    def start(self, S, Jph, Rs, Rsh, Jo, n, T):
        """START with the seven parameters (see :func:`start`); returns a StartResult."""
        return StartResult(self._session.start(_start_texts((S, Jph, Rs, Rsh, Jo, n, T))))

    def clear(self):
        """CLEAR: empties the nine boxes and the listing."""
        self._session.clear()

    def save(self, path):
        """Save As: writes the listing to path atomically; OSError with the window's report."""
        name = os.fsencode(path)  # any name the file system takes, UTF-8 or not
        saved, report = self._session.save(name)
        if not saved:
            raise OSError(f"{os.fsdecode(name)}:{report.decode('utf-8', 'replace')}")

    def __reduce__(self):
        raise TypeError("a Session holds a window's state and cannot be pickled")


def start(S, Jph, Rs, Rsh, Jo, n, T, literal=False):
    """The window's START on a fresh window.

    Parameters
    ----------
    S, Jph, Rs, Rsh, Jo, n, T : float or str
        The seven parameters in the window's units (cm^2, A/cm^2, Ohm, Ohm, A/cm^2, 1, K), each
        a number (passed as the shortest text that reads back as it) or the text typed into its
        box.
    literal : bool
        Scan every 1e-08 A step (velkid-cli --literal): slow, and stopped by Ctrl-C.

    Returns
    -------
    StartResult
        A refusal (a text that does not read, a value beyond the double range or out of range)
        or a computation error is part of the result, not an exception.

    Raises
    ------
    TypeError
        An argument that is neither a number nor a text.
    ValueError
        A non-finite float, a text that is not Unicode.
    KeyboardInterrupt
        Ctrl-C while it runs.

    Examples
    --------
    >>> velkid.start(1, 0.03, 0.5, 1000, 1e-12, 1.3, 300).texts["Pmax"]
    '19.36'
    """
    _check_literal(literal)
    texts = _start_texts((S, Jph, Rs, Rsh, Jo, n, T))
    return StartResult(_velkid.Session(literal).start(texts))


class FitError(RuntimeError):
    """A fit that gave no result.

    Attributes
    ----------
    status : str
        ``"no_convergence"`` (the least squares did not converge) or ``"not_identifiable"``
        (the data do not determine the parameters).
    reason : str
        What went wrong, as velkid-cli fit says it.
    """

    def __init__(self, status, reason):
        super().__init__(f"the fit failed ({status}): {reason}")
        self.status = status
        self.reason = reason

    def __reduce__(self):
        return (FitError, (self.status, self.reason))


def _figures(values):
    return _ReadOnlyMapping(values)


class _FitBase:
    __slots__ = ()
    _names: tuple = ()
    _units: dict = {}

    def _set(self, fields):
        fields = dict(fields)
        low, high = fields.pop("low"), fields.pop("high")
        fields["ci95"] = list(zip(low, high))
        for name in ("values", "stderr", "ci95", "profiled", "fixed", "determination"):
            object.__setattr__(self, name, _ReadOnlyMapping(zip(self._names, fields[name])))
        object.__setattr__(self, "correlation", _read_only_array(fields["correlation"]))
        for name in ("measured", "measured_stderr", "model"):
            object.__setattr__(self, name, _figures(fields[name]))
        for name in ("rms", "points", "iterations", "convention"):
            object.__setattr__(self, name, fields[name])

    def _fields(self):
        fields = {name: [getattr(self, name)[k] for k in self._names]
                  for name in ("values", "stderr", "profiled", "fixed", "determination")}
        fields["low"] = [self.ci95[k][0] for k in self._names]
        fields["high"] = [self.ci95[k][1] for k in self._names]
        fields["correlation"] = np.array(self.correlation)
        for name in ("measured", "measured_stderr", "model"):
            fields[name] = dict(getattr(self, name))
        for name in ("rms", "points", "iterations", "convention"):
            fields[name] = getattr(self, name)
        return fields

    def __setattr__(self, name, value):
        raise AttributeError(f"a {type(self).__name__} is read-only")

    def __delattr__(self, name):
        raise AttributeError(f"a {type(self).__name__} is read-only")

    def __reduce__(self):
        return (type(self), (self._fields(),))

    def __repr__(self):
        fitted = ", ".join(f"{k}={v!r}" for k, v in self.values.items())
        return f"{type(self).__name__}({fitted}, rms={self.rms!r}, {self.points} points)"

    def _repr_html_(self):
        def end(value, open_end):
            return open_end if value is None else f"{value:.6g}"

        rows = [(k, f"{self.values[k]:.6g}", f"{self.stderr[k]:.3g}",
                 f"[{end(self.ci95[k][0], '-inf')}, {end(self.ci95[k][1], 'inf')}]",
                 "held" if self.fixed[k] else ("profile" if self.profiled[k] else "linear"),
                 self.determination[k], self._units[k]) for k in self._names]
        return _html_table(f"{type(self).__name__}: {self.points} points, rms {self.rms:.3g} A",
                           rows, ("parameter", "value", "stderr", "95 % interval", "interval",
                                  "determination", "unit"))


class FitResult(_FitBase):
    """The window's fit of a measured curve (read-only attributes), as velkid-cli fit --json
    gives it.

    Attributes
    ----------
    values, stderr, ci95, profiled, fixed, determination : Mapping
        By parameter name (``FIT_PARAMETERS``: Jph, Rs, Rsh, Jo, n in ``FIT_UNITS``): the
        values, standard errors, (low, high) 95 % intervals (an open end is None), whether the
        interval is the profile-likelihood one, whether it was held (standard error 0, interval
        [value, value]), and how the data determine it: ``"two_sided"``, ``"bounded_below"``,
        ``"bounded_above"`` (a one-sided interval), ``"on_bound"`` or ``"undetermined"``.
    correlation : numpy.ndarray
        Read-only 5 x 5, in that order (held parameters' rows and columns 0, the diagonal 1).
    rms : float
        The root mean square of the current residuals (A).
    points, iterations : int
    convention : str
        The data's, ``"load"`` or ``"generator"``.
    measured, model : Mapping
        The curve's own figures and the fitted model's by the names of ``FIGURES``, in the
        window's units and sign (V, mA, mW, V, mA, a fraction, %, Ohm, Ohm; Isc and Imax
        negative under light; None where there is none).
    measured_stderr : Mapping
        The standard error of each measured figure (from the scatter of its points about the
        local fit that gave it), in the same units, as velkid-cli fit --json's
        ``measured_stderr``; None where the figure or its error is none.
    """

    __slots__ = ("values", "stderr", "ci95", "profiled", "fixed", "determination", "correlation",
                 "rms", "points", "iterations", "convention", "measured", "measured_stderr",
                 "model")
    _names = FIT_PARAMETERS
    _units = FIT_UNITS

    def __init__(self, fields):
        self._set(fields)


class SingleDiodeFit(_FitBase):
    """The fit of the single-diode model in SI units (read-only attributes).

    Attributes
    ----------
    photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth : float
        The fitted IL (A), I0 (A), Rs (Ohm), Rsh (Ohm) and nNsVth (V).
    values, stderr, ci95, profiled, fixed, determination : Mapping
        By those names (``SINGLE_DIODE_FIT_PARAMETERS``): the values, standard errors, (low,
        high) 95 % intervals (an open end is None), whether the interval is the
        profile-likelihood one (one that can be far from symmetric), whether the parameter was
        held, and how the data determine it (``"two_sided"``, ``"bounded_below"``,
        ``"bounded_above"``, ``"on_bound"`` or ``"undetermined"``), as the fit reports it.
    n : float or None
        The ideality factor per cell, nNsVth * q / (cells_in_series * k * T) with the CODATA
        constants, when cells_in_series and temperature were given; ``n_stderr`` and ``n_ci95``
        with it.
    correlation : numpy.ndarray
        Read-only 5 x 5 in the parameters' order.
    rms : float
        Root mean square of the current residuals (A).
    points, iterations : int
    convention : str
        The data's, ``"generator"`` (current positive at short circuit) or ``"load"``.
    measured, model : Mapping
        The curve's own figures (by local fits) and the fitted model's, by the names of
        ``FIGURES`` without Eta (there is no area): Voc (V), Isc (A), Pmax (W), Vmax (V), Imax
        (A), FF, Roc and Rsc (Ohm), the currents in the data's sign; None where there is none.
    measured_stderr : Mapping
        The standard errors of the measured figures, by the same names and units (positive).
    """

    __slots__ = ("values", "stderr", "ci95", "profiled", "fixed", "determination", "correlation",
                 "rms", "points", "iterations", "convention", "measured", "measured_stderr",
                 "model", "n", "n_stderr", "n_ci95")
    _names = SINGLE_DIODE_FIT_PARAMETERS
    _units = SINGLE_DIODE_FIT_UNITS

    def __init__(self, fields):
        fields = dict(fields)
        n = fields.pop("n")
        for name in ("measured", "measured_stderr", "model"):
            fields[name] = {k: v for k, v in fields[name].items() if k != "Eta"}
        self._set(fields)
        if n is None:
            n = (None, None, None, None)
        object.__setattr__(self, "n", n[0])
        object.__setattr__(self, "n_stderr", n[1])
        object.__setattr__(self, "n_ci95", None if n[0] is None else (n[2], n[3]))

    def _fields(self):
        fields = super()._fields()
        fields["n"] = (None if self.n is None or self.n_ci95 is None
                       else (self.n, self.n_stderr, self.n_ci95[0], self.n_ci95[1]))
        return fields

    photocurrent = property(lambda self: self.values["photocurrent"],
                            doc="IL, the photocurrent (A)")
    saturation_current = property(lambda self: self.values["saturation_current"],
                                  doc="I0, the diode's saturation current (A)")
    resistance_series = property(lambda self: self.values["resistance_series"],
                                 doc="Rs, the series resistance (Ohm)")
    resistance_shunt = property(lambda self: self.values["resistance_shunt"],
                                doc="Rsh, the shunt resistance (Ohm)")
    nNsVth = property(lambda self: self.values["nNsVth"],
                      doc="n times the cells in series times the thermal voltage (V)")

    def to_frame(self):
        """The fit as one pandas Series: the five values, their standard errors and interval
        ends (an open end as -inf or inf), n (when reported), the model's figures, rms and
        points."""
        import pandas as pd
        row = {}
        for k in self._names:
            row[k] = self.values[k]
            row[f"{k}_stderr"] = self.stderr[k]
            low, high = self.ci95[k]
            row[f"{k}_low"] = -np.inf if low is None else low
            row[f"{k}_high"] = np.inf if high is None else high
        row["n"] = np.nan if self.n is None else self.n
        row["n_stderr"] = np.nan if self.n is None else self.n_stderr
        for name, value in self.model.items():
            row[name] = np.nan if value is None else value
        row["rms"] = self.rms
        row["points"] = self.points
        return pd.Series(row, dtype=np.float64)


def _curve_array(name, value):
    """A flat float64 array of points (masked points and NA as NaN, refused as NaN is)."""
    return np.asarray(_real_array(name, value), order="C")


def _paired_points(voltage, current):
    """voltage and current, pandas Series paired by their index (the same labels in any order)
    or refused."""
    pd = _pandas()
    if pd is not None and isinstance(voltage, pd.Series) and isinstance(current, pd.Series):
        if not voltage.index.equals(current.index):
            if not (voltage.index.is_unique and current.index.is_unique
                    and len(voltage.index) == len(current.index)
                    and voltage.index.isin(current.index).all()):
                raise ValueError("the voltage and current Series have different indexes: they "
                                 "pair by label, so they must hold the same labels once each")
            current = current.reindex(voltage.index)
    return voltage, current


def _real_number(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, got {type(value).__name__}")
    return float(value)


def _held_values(fixed, names):
    held = [None] * len(names)
    if fixed is None:
        return held
    if not isinstance(fixed, Mapping):
        raise TypeError(f"fixed must be a dict of parameter names and values, got "
                        f"{type(fixed).__name__}")
    for name, value in fixed.items():
        if name not in names:
            raise ValueError(f"fixed: {name!r} is not one of {', '.join(names)}")
        number = _real_number(f"fixed[{name!r}]", value)
        if not math.isfinite(number):
            raise ValueError(f"fixed[{name!r}] must be finite, got {number!r}")
        held[names.index(name)] = number
    return held


def _check_convention(convention):
    if convention is not None and not isinstance(convention, str):
        raise TypeError(f"convention must be 'load', 'generator' or None, got "
                        f"{type(convention).__name__}")


def _raise_unless_fitted(answer):
    if answer["status"] != "fitted":
        raise FitError(answer["status"], answer["error"])


def fit(voltage, current, area, temperature, fixed=None, convention=None):
    """Fits the single-diode model to a measured curve as velkid-cli fit does, in the window's
    units: Jph, Rs, Rsh, Jo and n by least squares on the current, with the area and
    temperature given. (:func:`fit_single_diode` fits in SI units without them.)

    Parameters
    ----------
    voltage, current : array_like
        The measured points in V and A, flat, of one length, in any order (pandas Series pair
        by their index).
    area : float
        S in cm^2.
    temperature : float
        T in K; the window's constants (``BOLTZMANN``, ``ELEMENTARY_CHARGE``) relate n to the
        thermal voltage.
    fixed : dict, optional
        Held parameters by the names of ``FIT_PARAMETERS`` in ``FIT_UNITS``, e.g. ``{"Jph": 0}``
        for a dark curve.
    convention : {"generator", "load"}, optional
        The data's sign; None detects it from the trend of the current.

    Returns
    -------
    FitResult

    Raises
    ------
    FitError
        A fit that fails or whose parameters the data do not determine.
    ValueError
        Missing (NaN, NA, masked) or infinite points, too few points for the free parameters,
        all voltages equal, an area, temperature or held value out of range.
    TypeError
        Arguments of the wrong kind.
    KeyboardInterrupt
        Ctrl-C while it runs.

    Examples
    --------
    >>> v = np.linspace(-0.1, 0.75, 40)
    >>> i = velkid.i_from_v(v, 0.03, 1e-12, 0.5, 1000.0, 1.3 * velkid.BOLTZMANN * 300
    ...                     / velkid.ELEMENTARY_CHARGE)
    >>> round(velkid.fit(v, i, 1.0, 300.0).values["n"], 6)
    1.3
    """
    voltage, current = _paired_points(voltage, current)
    v = _curve_array("voltage", voltage)
    i = _curve_array("current", current)
    S = _real_number("area", area)
    T = _real_number("temperature", temperature)
    held = _held_values(fixed, FIT_PARAMETERS)
    _check_convention(convention)
    answer = _velkid.fit(v, i, S, T, held, convention)
    _raise_unless_fitted(answer)
    return FitResult(answer)


def fit_joint(curves, area, temperature, *, own_jph=False, fixed=None, convention=None):
    """Fits several curves of one device as one data set, as ``velkid-cli fit --joint`` (the same
    five parameters: repeated sweeps) or, with ``own_jph=True``, ``--joint-light`` (Rs, Rsh, Jo
    and n shared, a Jph for each curve: light levels, dark curves among them).

    Parameters
    ----------
    curves : sequence of (voltage, current) pairs
        Each curve's points in V and A, as :func:`fit` takes them.
    area, temperature, fixed, convention
        As for :func:`fit`; a held Jph holds every curve's.
    own_jph : bool
        A Jph for each curve.

    Returns
    -------
    FitResult, or (FitResult, list) with ``own_jph``
        The shared fit (its Jph the first curve's); with ``own_jph`` also each curve's Jph as a
        dict of ``value``, ``stderr`` and ``ci95`` (low, high; an open end None), in A/cm^2.

    Raises
    ------
    FitError, ValueError, TypeError, KeyboardInterrupt
        As for :func:`fit`.
    """
    pairs = [_paired_points(voltage, current) for voltage, current in curves]
    if not pairs:
        raise ValueError("curves: give one or more (voltage, current) pairs")
    voltages = [_curve_array("voltage", v) for v, _ in pairs]
    currents = [_curve_array("current", i) for _, i in pairs]
    S = _real_number("area", area)
    T = _real_number("temperature", temperature)
    held = _held_values(fixed, FIT_PARAMETERS)
    _check_convention(convention)
    answer = _velkid.fit_joint(voltages, currents, S, T, held, convention,
                               "own_jph" if own_jph else "same")
    _raise_unless_fitted(answer)
    result = FitResult(answer)
    if not own_jph:
        return result
    return result, [{"value": value, "stderr": stderr, "ci95": (low, high)}
                    for value, stderr, low, high in answer["jph_per_curve"]]


def _optional_number(name, value):
    return None if value is None else _real_number(name, value)


def fit_single_diode(voltage, current, *, fixed=None, convention=None, cells_in_series=None,
                     temperature=None):
    """Fits IL, I0, Rs, Rsh and nNsVth of the single-diode model to a measured curve, in SI
    units: no area, temperature or constants needed.

    Parameters
    ----------
    voltage, current : array_like
        The measured points in V and A, flat, of one length, in any order (pandas Series pair
        by their index).
    fixed : dict, optional
        Held parameters by the names of ``SINGLE_DIODE_FIT_PARAMETERS`` in SI units, e.g.
        ``{"photocurrent": 0}`` for a dark curve.
    convention : {"generator", "load"}, optional
        The data's sign (generator: positive at short circuit); None detects it.
    cells_in_series : int, optional
        With ``temperature`` (K), n per cell is reported too, converted with the CODATA 2018
        constants (``CODATA_BOLTZMANN``, ``CODATA_ELEMENTARY_CHARGE``). The fit itself uses no
        constant: nNsVth is fitted as it is.
    temperature : float, optional
        The cells' temperature in K, with ``cells_in_series``.

    Returns
    -------
    SingleDiodeFit

    Raises
    ------
    FitError
        A fit that fails or whose parameters the data do not determine.
    ValueError
        Missing or infinite points, too few points, all voltages equal, a held value, cell
        count or temperature out of range.
    TypeError
        Arguments of the wrong kind.
    KeyboardInterrupt
        Ctrl-C while it runs.

    Examples
    --------
    >>> v = np.linspace(-1.0, 38.0, 60)
    >>> i = velkid.i_from_v(v, 8.0, 5e-10, 0.3, 300.0, 1.6)
    >>> result = velkid.fit_single_diode(v, i)
    >>> round(result.nNsVth, 6), round(result.photocurrent, 6)
    (1.6, 8.0)
    """
    voltage, current = _paired_points(voltage, current)
    v = _curve_array("voltage", voltage)
    i = _curve_array("current", current)
    held = _held_values(fixed, SINGLE_DIODE_FIT_PARAMETERS)
    _check_convention(convention)
    cells = _optional_number("cells_in_series", cells_in_series)
    T = _optional_number("temperature", temperature)
    answer = _velkid.fit_single_diode(v, i, held, convention, cells, T)
    _raise_unless_fitted(answer)
    return SingleDiodeFit(answer)


def _check_single_diode_fit_settings(fixed, convention, cells_in_series, temperature):
    """ValueError or TypeError for settings no curve can be fitted with, as the fit judges
    them."""
    held = _held_values(fixed, SINGLE_DIODE_FIT_PARAMETERS)
    _check_convention(convention)
    if convention is not None and convention not in ("load", "generator"):
        raise ValueError(f"convention must be 'load', 'generator' or None, got {convention!r}")
    problem = _velkid.single_diode_fit_settings_problem(
        held, _optional_number("cells_in_series", cells_in_series),
        _optional_number("temperature", temperature))
    if problem:
        raise ValueError(problem)
