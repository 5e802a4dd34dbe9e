"""The peer PV library's documented single-diode idioms, written here in our own words, run
against velkid by changing the one import: each must work and give velkid's exact answers."""

import numpy as np
import pandas as pd
import pytest

import velkid as pvsystem  # the one changed import

# Five parameter sets for a module at several conditions, as a parameter model would give them:
# pandas Series on the conditions' index.
CONDITIONS = pd.DataFrame({"irradiance": [1000, 800, 600, 400, 200],
                           "temperature": [25, 35, 45, 55, 65]},
                          index=pd.Index(list("abcde"), name="case"))
IL = pd.Series([5.1, 4.1, 3.1, 2.05, 1.02], index=CONDITIONS.index)
I0 = pd.Series([1e-10, 3e-10, 9e-10, 2.5e-9, 6e-9], index=CONDITIONS.index)
RS = pd.Series(0.35, index=CONDITIONS.index)
RSH = pd.Series([400.0, 500.0, 660.0, 1000.0, 2000.0], index=CONDITIONS.index)
NNSVTH = pd.Series([1.5, 1.55, 1.6, 1.65, 1.7], index=CONDITIONS.index)
PARAMS = dict(photocurrent=IL, saturation_current=I0, resistance_series=RS,
              resistance_shunt=RSH, nNsVth=NNSVTH)


def exact(name, k):
    """The figure of set k, solved alone from plain floats."""
    return pvsystem.singlediode(*(float(s.iloc[k]) for s in PARAMS.values()))[name]


def test_series_in_dataframe_out_with_keyword_arguments_and_a_method():
    curve_info = pvsystem.singlediode(method="lambertw", **PARAMS)
    assert isinstance(curve_info, pd.DataFrame)
    assert curve_info.index.equals(CONDITIONS.index)
    # Attribute access, column access, .values, iterating rows, writing CSV.
    assert curve_info.p_mp.equals(curve_info["p_mp"])
    assert curve_info["p_mp"].values.dtype == np.float64
    for k, (case, row) in enumerate(curve_info.iterrows()):
        assert row["v_oc"] == exact("v_oc", k), case
    assert curve_info.to_csv().splitlines()[0] == "case,i_sc,v_oc,i_mp,v_mp,p_mp,i_x,i_xx"


@pytest.mark.parametrize("method", ["lambertw", "newton", "brentq", "chandrupatla"])
def test_every_method_name_gives_the_one_exact_answer(method):
    out = pvsystem.singlediode(method=method, **PARAMS)
    pd.testing.assert_frame_equal(out, pvsystem.singlediode(**PARAMS))
    i = pvsystem.i_from_v(out["v_mp"], method=method, **PARAMS)
    assert np.array_equal(i, pvsystem.i_from_v(out["v_mp"], **PARAMS))


def test_curves_from_a_voltage_grid_dataframe():
    # The guide's curves: a grid from 0 to each case's Voc as a DataFrame (points x cases), the
    # currents by i_from_v broadcast against the per-case Series, plotted case by case.
    curve_info = pvsystem.singlediode(method="lambertw", **PARAMS)
    v = pd.DataFrame(np.linspace(0.0, curve_info["v_oc"], 100))
    i = pd.DataFrame(pvsystem.i_from_v(voltage=v, method="lambertw", **PARAMS))
    assert i.shape == (100, 5)
    for k in range(5):
        assert i[k].iloc[0] == exact("i_sc", k)
        assert abs(i[k].iloc[-1]) < 1e-12
        # The most power on the grid is just below the exact p_mp.
        assert (v[k] * i[k]).max() <= curve_info["p_mp"].iloc[k]


def test_scalars_give_a_dict_of_numbers():
    out = pvsystem.singlediode(5.1, 1e-10, 0.35, 400.0, 1.5)
    assert isinstance(out, dict) and set(out) == {"i_sc", "v_oc", "i_mp", "v_mp", "p_mp",
                                                  "i_x", "i_xx"}
    assert isinstance(out["p_mp"], float)
    assert out["p_mp"] == pytest.approx(out["i_mp"] * out["v_mp"], rel=1e-15)


def test_arrays_of_one_dimension_give_a_dataframe_of_positions():
    out = pvsystem.singlediode(IL.to_numpy(), I0.to_numpy(), 0.35, RSH.to_numpy(),
                               NNSVTH.to_numpy())
    assert isinstance(out, pd.DataFrame) and out.index.equals(pd.RangeIndex(5))
    assert out["v_oc"].tolist() == [exact("v_oc", k) for k in range(5)]


def test_inverse_functions_round_trip_and_keep_the_index():
    out = pvsystem.singlediode(**PARAMS)
    v = pvsystem.v_from_i(out["i_mp"], **PARAMS)
    assert isinstance(v, pd.Series) and v.index.equals(CONDITIONS.index)
    np.testing.assert_allclose(v, out["v_mp"], rtol=1e-12)
    assert (pvsystem.v_from_i(0.0, **PARAMS) == out["v_oc"]).all()


def test_the_power_at_a_voltage_from_the_current():
    v = np.linspace(0.0, 30.0, 7)
    p = v * pvsystem.i_from_v(v, 5.1, 1e-10, 0.35, 400.0, 1.5)
    assert p.shape == (7,) and np.all(p[1:] > 0)
