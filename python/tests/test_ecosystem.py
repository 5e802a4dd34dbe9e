"""velkid among numpy, pandas and Dask: the fit in SI units, results and errors that pickle,
copy and stay read-only, missing values in every form, pairing by index, the version and the
namespace."""

import copy
import fractions
import pickle
import re
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import velkid

# A 60-cell module (IL A, I0 A, Rs Ohm, Rsh Ohm, nNsVth V) and a single cell.
MODULE = (8.0, 5e-10, 0.3, 300.0, 1.6)
CELL = (0.035, 2e-12, 0.05, 800.0, 0.034)


def curve(params, points=60, noise=0.0):
    v_oc = velkid.singlediode(*params)["v_oc"]
    v = np.linspace(-0.05 * v_oc, 1.02 * v_oc, points)
    i = velkid.i_from_v(v, *params)
    if noise:
        i = i + np.random.default_rng(4).normal(0.0, noise, points)
    return v, i


@pytest.mark.parametrize("params", [MODULE, CELL], ids=["module", "cell"])
def test_fit_single_diode_gives_the_parameters_back(params):
    v, i = curve(params)
    result = velkid.fit_single_diode(v, i)
    got = (result.photocurrent, result.saturation_current, result.resistance_series,
           result.resistance_shunt, result.nNsVth)
    assert got == pytest.approx(params, rel=1e-7)
    assert result.convention == "generator" and result.n is None
    # The figures in V, A and W in the data's sign, without Eta (there is no area).
    assert "Eta" not in result.model
    assert result.model["Isc"] == pytest.approx(velkid.i_from_v(0.0, *params), rel=1e-9)
    assert result.model["Pmax"] == pytest.approx(velkid.singlediode(*params)["p_mp"], rel=1e-9)
    # Load-convention data: the same parameters, the currents' figures turned.
    turned = velkid.fit_single_diode(v, -i)
    assert turned.convention == "load"
    assert turned.values == pytest.approx(result.values, rel=1e-9)
    assert turned.model["Isc"] == pytest.approx(-result.model["Isc"], rel=1e-12)


def test_fit_single_diode_is_the_window_fit_in_other_units():
    # The same noisy points fitted both ways: IL = Jph S, I0 = Jo S, nNsVth = n k T / q with the
    # window's constants, to the fit's own tolerance.
    v, i = curve(MODULE, noise=2e-3)
    si = velkid.fit_single_diode(v, i)
    S, T = 2.0, 300.0
    window = velkid.fit(v, i, S, T)
    vt = velkid.BOLTZMANN * T / velkid.ELEMENTARY_CHARGE
    assert si.photocurrent == pytest.approx(window.values["Jph"] * S, rel=1e-6)
    assert si.saturation_current == pytest.approx(window.values["Jo"] * S, rel=1e-4)
    assert si.resistance_series == pytest.approx(window.values["Rs"], rel=1e-5)
    assert si.resistance_shunt == pytest.approx(window.values["Rsh"], rel=1e-5)
    assert si.nNsVth == pytest.approx(window.values["n"] * vt, rel=1e-5)
    assert si.rms == pytest.approx(window.rms, rel=1e-6)
    low, high = si.ci95["nNsVth"]
    assert low < si.nNsVth < high and si.stderr["nNsVth"] > 0
    # The measured figures' standard errors: the same numbers in W and A as in mW and mA.
    assert "Eta" not in si.measured_stderr and si.measured_stderr["Pmax"] > 0
    for name, scale in (("Pmax", 1e-3), ("Isc", 1e-3), ("Voc", 1.0)):
        assert si.measured_stderr[name] == pytest.approx(window.measured_stderr[name] * scale,
                                                         rel=1e-9)


def test_one_sided_marks_come_through_as_the_fit_reports_them():
    # No shunt to speak of under the noise: Rsh is bounded below only, in both units.
    v, i = curve((8.0, 5e-10, 0.3, 1e9, 1.6), noise=2e-3)
    si = velkid.fit_single_diode(v, i)
    window = velkid.fit(v, i, 1.0, 300.0)
    assert si.determination["resistance_shunt"] == window.determination["Rsh"] == "bounded_below"
    assert si.ci95["resistance_shunt"][1] is None
    assert si.ci95["resistance_shunt"][0] == pytest.approx(window.ci95["Rsh"][0], rel=1e-6)
    assert si.determination["photocurrent"] == "two_sided"
    assert si.to_frame()["resistance_shunt_high"] == np.inf
    assert "bounded_below" in si._repr_html_()
    again = pickle.loads(pickle.dumps(si))
    assert again.ci95 == si.ci95 and again.determination == si.determination


def test_n_per_cell_uses_the_codata_constants():
    v, i = curve(MODULE)
    result = velkid.fit_single_diode(v, i, cells_in_series=60, temperature=298.15)
    # CODATA 2018, written here from the definition of the SI (not taken from the module).
    k, q = 1.380649e-23, 1.602176634e-19
    assert result.n == pytest.approx(MODULE[4] / (60 * k * 298.15 / q), rel=1e-9)
    assert result.n_ci95[0] < result.n < result.n_ci95[1]
    frame = result.to_frame()
    assert frame["n"] == result.n and frame["nNsVth"] == result.nNsVth
    assert frame["photocurrent_low"] == result.ci95["photocurrent"][0]


@pytest.mark.parametrize("kwargs, error, match", [
    (dict(temperature=300.0), ValueError, "go together"),
    (dict(cells_in_series=1.5, temperature=300.0), ValueError, "whole number"),
    (dict(cells_in_series=60, temperature=-3.0), ValueError, "temperature must be"),
    (dict(fixed={"nNsVth": 0.0}), ValueError, "nNsVth must be finite and > 0"),
    (dict(fixed={"Jph": 1.0}), ValueError, "'Jph' is not one of photocurrent"),
    (dict(fixed=dict(zip(velkid.SINGLE_DIODE_FIT_PARAMETERS, MODULE))), ValueError,
     "every parameter"),
    (dict(cells_in_series="60", temperature=300.0), TypeError, "cells_in_series must be"),
])
def test_fit_single_diode_refuses_bad_settings(kwargs, error, match):
    v, i = curve(MODULE, points=12)
    with pytest.raises(error, match=match):
        velkid.fit_single_diode(v, i, **kwargs)


def test_held_values_stay_in_si_units():
    v, i = curve(MODULE)
    result = velkid.fit_single_diode(v, i, fixed={"nNsVth": 1.6, "resistance_shunt": 300.0})
    assert result.nNsVth == 1.6 and result.fixed["nNsVth"] and result.stderr["nNsVth"] == 0
    assert result.ci95["resistance_shunt"] == (300.0, 300.0)
    assert result.photocurrent == pytest.approx(MODULE[0], rel=1e-9)


def results():
    v, i = curve(MODULE, noise=1e-3)
    return [velkid.fit_single_diode(v, i, cells_in_series=60, temperature=300.0),
            velkid.fit(v, i, 1.0, 300.0),
            velkid.start(1, 0.03, 0.5, 1000, 1e-12, 1.3, 300),
            velkid.start("x", 0.03, 0.5, 1000, 1e-12, 1.3, 300),
            velkid.FitError("not_identifiable", "the points show no diode")]


def same(a, b):
    if isinstance(a, Exception):
        return type(a) is type(b) and (a.status, a.reason, str(a)) == (b.status, b.reason, str(b))
    fields = [f for f in type(a).__slots__]
    for f in fields:
        x, y = getattr(a, f), getattr(b, f)
        if isinstance(x, np.ndarray):
            if not np.array_equal(x, y):
                return False
        elif x != y:
            return False
    return type(a) is type(b)


@pytest.mark.parametrize("kind", ["pickle", "copy", "deepcopy"])
def test_every_result_and_error_pickles_and_copies(kind):
    for result in results():
        again = {"pickle": lambda r: pickle.loads(pickle.dumps(r)), "copy": copy.copy,
                 "deepcopy": copy.deepcopy}[kind](result)
        assert same(result, again), type(result).__name__


def test_read_only_means_read_only():
    for result in results()[:3]:
        with pytest.raises(AttributeError):
            result.points = 3
        for array in [getattr(result, n) for n in ("correlation", "V", "I")
                      if hasattr(result, n)]:
            with pytest.raises(ValueError):
                array[0] = 1.0
            with pytest.raises(ValueError):
                array.setflags(write=True)
        values = result.values if not isinstance(result, velkid.StartResult) else result.texts
        with pytest.raises(TypeError):
            values["x"] = 1.0
    again = pickle.loads(pickle.dumps(results()[0]))
    with pytest.raises(ValueError):
        again.correlation[0, 0] = 0.0


def test_missing_values_in_every_form_are_nan():
    plain = velkid.singlediode(np.array([5.1, np.nan, 4.0]), *MODULE[1:])
    for il in [pd.Series([5.1, pd.NA, 4.0], dtype="Float64"),
               np.ma.masked_array([5.1, 7.0, 4.0], mask=[False, True, False])]:
        out = velkid.singlediode(il, *MODULE[1:])
        pd.testing.assert_frame_equal(out.reset_index(drop=True), plain)
    # Nullable integers and bool count as their numbers.
    counted = velkid.singlediode(pd.Series([5, 4], dtype="Int64"), *MODULE[1:])
    assert counted["v_oc"].tolist() == velkid.singlediode([5.0, 4.0], *MODULE[1:])["v_oc"].tolist()
    assert velkid.i_from_v(True, *MODULE) == velkid.i_from_v(1.0, *MODULE)
    # A masked point of a measured curve is a missing point, refused as NaN is.
    v, i = curve(MODULE, points=20)
    with pytest.raises(ValueError, match=r"current must be finite, got nan at index 7"):
        velkid.fit_single_diode(v, np.ma.masked_array(i, mask=np.arange(20) == 7))


def test_shape_errors_come_before_any_work():
    series = pd.Series([5.1, 4.0, 3.0], index=list("xyz"))
    with pytest.raises(ValueError, match=r"cannot be broadcast together: photocurrent \(3,\)"):
        velkid.singlediode(series, np.full(4, 1e-10), *MODULE[2:])
    with pytest.raises(ValueError, match="share one index"):
        velkid.i_from_v(pd.Series([0.0, 1.0, 2.0]), series, *MODULE[1:])
    with pytest.raises(ValueError, match="method must be one of"):
        velkid.singlediode(*MODULE, method="secant")


def test_fit_pairs_series_by_index():
    v, i = curve(MODULE, points=40)
    index = pd.Index(range(40))
    order = np.random.default_rng(2).permutation(40)
    voltage = pd.Series(v, index=index)
    current = pd.Series(i, index=index).iloc[order]  # the same labels, another order
    paired = velkid.fit_single_diode(voltage, current)
    assert paired.values == velkid.fit_single_diode(v, i).values
    with pytest.raises(ValueError, match="pair by label"):
        velkid.fit_single_diode(voltage, pd.Series(i, index=index + 100))


@pytest.mark.parametrize("value, text, kind", [
    (10 ** 400, "1" + "0" * 400, "beyond_double"),
    (fractions.Fraction(10 ** 400 + 2, 3), "3" * 399 + "4", "beyond_double"),
    # Longer than any number the window reads: refused as the same typed text is.
    (-10 ** 5000, "-1" + "0" * 5000, "not_a_number"),
], ids=["1e400", "a fraction of 1e400", "-1e5000"])
def test_a_number_beyond_the_double_range_is_refused_as_the_window_refuses_it(value, text,
                                                                              kind):
    result = velkid.start(value, 0.03, 0.5, 1000, 1e-12, 1.3, 300)
    typed = velkid.start(text, 0.03, 0.5, 1000, 1e-12, 1.3, 300)
    assert result.refusal["kind"] == kind and result.refusal["parameter"] == "S"
    assert (result.refusal, result.message) == (typed.refusal, typed.message)


def test_results_show_as_tables_in_a_notebook():
    for result in results()[:3]:
        html = result._repr_html_()
        assert html.startswith("<table>") and html.endswith("</table>")
    assert "nNsVth" in results()[0]._repr_html_()
    assert "<td>0.81</td>" in results()[2]._repr_html_()


def test_version_is_the_builds_one_version():
    root = Path(__file__).resolve().parents[2]
    line = re.search(r"project\(Velkid VERSION ([0-9.]+)", (root / "CMakeLists.txt").read_text())
    assert line and velkid.__version__ == line.group(1)


def test_namespace_holds_only_the_api():
    public = [name for name in dir(velkid) if not name.startswith("_")]
    assert sorted(public) == sorted(set(velkid.__all__) - {"__version__"} | {"dask"})
    for name in ("np", "os", "sys", "numbers", "Mapping"):
        assert name not in dir(velkid)
    for name in velkid.__all__:
        getattr(velkid, name)
