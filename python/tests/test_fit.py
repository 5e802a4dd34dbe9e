"""velkid.fit: curves made by velkid's own exact solver fitted back to their cells, the numbers
of velkid-cli fit --json on the same file, held parameters, the conventions, failing fits and
bad input."""

import json
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import velkid

# (S cm^2, T K, Jph A/cm^2, Rs Ohm, Rsh Ohm, Jo A/cm^2, n): a silicon cell, a lossy one, a hot
# large one with a strong diode, a thin-film-like one with a weak shunt.
CELLS = [
    (1.0, 300.0, 0.03, 0.5, 1000.0, 1e-12, 1.3),
    (0.5, 300.0, 0.04, 2.0, 300.0, 1e-10, 1.6),
    (100.0, 330.0, 0.035, 0.005, 20.0, 3e-13, 1.05),
    (0.25, 290.0, 0.015, 8.0, 150.0, 4e-9, 1.9),
]


def cell_curve(cell, count=50):
    """(V, I) of the cell in the generator convention, from velkid's exact solver: V from
    -0.1 V to a little beyond open circuit."""
    S, T, Jph, Rs, Rsh, Jo, n = cell
    vt = n * velkid.BOLTZMANN * T / velkid.ELEMENTARY_CHARGE
    v_oc = velkid.singlediode(Jph * S, Jo * S, Rs, Rsh, vt)["v_oc"]
    v = np.linspace(-0.1, 1.05 * v_oc, count)
    return v, velkid.i_from_v(v, Jph * S, Jo * S, Rs, Rsh, vt)


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


def same_result(a, b):
    assert a.values == b.values and a.stderr == b.stderr and a.ci95 == b.ci95
    assert a.profiled == b.profiled and a.fixed == b.fixed
    assert bits(a.correlation) == bits(b.correlation) and bits(a.rms) == bits(b.rms)
    assert (a.points, a.iterations, a.measured, a.model) == (b.points, b.iterations,
                                                             b.measured, b.model)
    assert a.measured_stderr == b.measured_stderr


@pytest.mark.parametrize("cell", CELLS)
def test_exact_curves_give_their_cells_back(cell):
    v, i = cell_curve(cell)
    result = velkid.fit(v, i, cell[0], cell[1])
    for name, truth in zip(velkid.FIT_PARAMETERS, cell[2:]):
        assert result.values[name] == pytest.approx(truth, rel=1e-6), name
        low, high = result.ci95[name]
        assert low <= result.values[name] <= high and result.stderr[name] >= 0.0
    assert result.convention == "generator" and result.points == len(v)
    assert not any(result.fixed.values())
    assert result.rms < 1e-9 * np.max(np.abs(i))
    assert result.correlation.shape == (5, 5) and np.all(np.diag(result.correlation) == 1.0)
    assert not result.correlation.flags.writeable
    # The fitted model's figures in the window's units and sign: Isc in mA, negative.
    assert result.model["Isc"] == pytest.approx(-1e3 * float(i[np.argmin(np.abs(v))]), rel=1e-2)


def test_every_way_of_giving_the_points_fits_the_same():
    # Lists, Series and arrays; the load convention given or detected, and the generator one
    # given: all the same points to the fit, so all the same result to the bit.
    v, i = cell_curve(CELLS[1])
    S, T = CELLS[1][:2]
    first = velkid.fit(v, i, S, T)
    for args, convention in [((list(v), list(i)), None),
                             ((pd.Series(v), pd.Series(i)), "generator"),
                             ((v, -i), "load"), ((v, -i), None)]:
        again = velkid.fit(*args, S, T, convention=convention)
        same_result(first, again)
    assert velkid.fit(v, -i, S, T).convention == "load"
    # Points in another order give the cell back all the same.
    order = np.random.default_rng(3).permutation(len(v))
    shuffled = velkid.fit(v[order], i[order], S, T)
    for name in velkid.FIT_PARAMETERS:
        assert shuffled.values[name] == pytest.approx(first.values[name], rel=1e-9)


def test_fits_in_threads_match_fits_one_by_one():
    # The GIL is released while a fit runs: fits side by side in threads share nothing.
    curves = [(cell_curve(cell), cell[:2]) for cell in CELLS] * 2
    alone = [velkid.fit(*curve, *given) for curve, given in curves]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda c: velkid.fit(*c[0], *c[1]), curves))
    for a, b in zip(alone, together):
        same_result(a, b)


def cli_program():
    path = os.environ.get("VELKID_CLI")
    if not path:
        # The build's velkid-cli beside build/python/velkid.
        build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(velkid.__file__))))
        path = os.path.join(build, "cli", "velkid-cli")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        pytest.skip("no velkid-cli build beside the module (set VELKID_CLI)")
    return path


@pytest.mark.parametrize("fixed", [{}, {"Rsh": 300.0, "n": 1.6}])
def test_same_numbers_as_velkid_cli_fit_json(tmp_path, fixed):
    cli = cli_program()
    S, T = CELLS[1][:2]
    v, i = cell_curve(CELLS[1], count=30)
    # Noise on the current, so the intervals and the correlation are far from 0.
    i = i + np.random.default_rng(11).normal(0.0, 1e-5, len(i))
    path = tmp_path / "iv.csv"
    path.write_text("V [V],I [A]\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(v, i)))
    args = [cli, "fit", "--json", "--area", repr(S), "--temperature", repr(T)]
    for name, value in fixed.items():
        args += ["--fix", f"{name}={value!r}"]
    done = subprocess.run(args + [str(path)], capture_output=True, timeout=60, check=True)
    document = json.loads(done.stdout)
    result = velkid.fit(v, i, S, T, fixed=fixed)
    names = velkid.FIT_PARAMETERS
    assert document["fit"] == result.values and document["stderr"] == result.stderr
    assert {k: tuple(document["ci95"][k]) for k in names} == result.ci95
    assert document["correlation"] == result.correlation.tolist()
    assert document["rms"] == result.rms
    assert (document["points"], document["iterations"], document["convention"]) == (
        result.points, result.iterations, result.convention)
    assert document["measured"] == result.measured and document["model"] == result.model
    assert document["measured_stderr"] == result.measured_stderr
    assert result.measured_stderr["Pmax"] is not None and result.measured_stderr["Pmax"] > 0.0
    assert [result.fixed[k] for k in names] == [k in fixed for k in names]


def test_held_parameters_stay_and_the_rest_is_fitted():
    # A dark curve, Jph held at 0; and a light curve with Rsh held at its value.
    dark = (1.0, 300.0, 0.0, 0.5, 1000.0, 1e-12, 1.3)
    v = np.linspace(0.0, 0.7, 40)
    _, _, _, Rs, Rsh, Jo, n = dark
    i = velkid.i_from_v(v, 0.0, Jo, Rs, Rsh, n * velkid.BOLTZMANN * 300.0 /
                        velkid.ELEMENTARY_CHARGE)
    for (v, i), cell, fixed in [((v, i), dark, {"Jph": 0}),
                                (cell_curve(CELLS[0]), CELLS[0], {"Rsh": CELLS[0][4]})]:
        result = velkid.fit(v, i, cell[0], cell[1], fixed=fixed)
        for k, (name, truth) in enumerate(zip(velkid.FIT_PARAMETERS, cell[2:])):
            if name in fixed:
                assert result.fixed[name] and result.values[name] == fixed[name]
                assert result.stderr[name] == 0.0 and result.ci95[name] == (truth, truth)
                row = np.delete(result.correlation[k], k)
                assert result.correlation[k, k] == 1.0 and not np.any(row), name
            else:
                assert not result.fixed[name]
                assert result.values[name] == pytest.approx(truth, rel=1e-6), name


FLAT = np.linspace(0.0, 0.6, 30)


@pytest.mark.parametrize("label, v, i, convention, status", [
    ("no current at all", FLAT, 0.0 * FLAT, None, "not_identifiable"),
    ("a straight line: no diode", FLAT, 0.01 - FLAT / 100.0, None, "not_identifiable"),
    # Turned round, a lit cell's curve bends the wrong way for a diode.
    ("generator points declared load", *cell_curve(CELLS[0]), "load", "not_identifiable"),
])
def test_a_failing_fit_raises(label, v, i, convention, status):
    with pytest.raises(velkid.FitError) as caught:
        velkid.fit(v, i, 1.0, 300.0, convention=convention)
    assert isinstance(caught.value, RuntimeError), label
    assert caught.value.status == status and caught.value.reason in str(caught.value)


V, I = cell_curve(CELLS[0], count=12)


@pytest.mark.parametrize("kwargs, error, match", [
    (dict(voltage=np.where(np.arange(12) == 4, np.nan, V)), ValueError, "voltage.*nan.*index 4"),
    (dict(current=np.where(np.arange(12) == 2, np.inf, I)), ValueError, "current.*inf.*index 2"),
    (dict(current=I[:-1]), ValueError, "as long as each other"),
    (dict(voltage=V.reshape(3, 4), current=I.reshape(3, 4)), ValueError, "flat"),
    (dict(voltage=0.5, current=0.01), ValueError, "flat"),
    (dict(voltage=["a"] * 12), TypeError, "voltage must be real numbers"),
    (dict(voltage="0.1 0.2"), TypeError, "voltage must be real numbers"),
    (dict(voltage=V[:5], current=I[:5]), ValueError, "5 points for 5 parameters"),
    (dict(voltage=np.full(12, 0.3)), ValueError, "all voltages are equal"),
    (dict(area=0.0), ValueError, "area S must be a positive"),
    (dict(temperature=-1.0), ValueError, "temperature T must be a positive"),
    (dict(temperature=np.inf), ValueError, "temperature T must be a positive"),
    (dict(area="1"), TypeError, "area must be a number"),
    (dict(area=True), TypeError, "area must be a number"),
    (dict(fixed={"Voc": 0.6}), ValueError, "'Voc' is not one of Jph, Rs, Rsh, Jo, n"),
    (dict(fixed=[("Rs", 0.5)]), TypeError, "fixed must be a dict"),
    (dict(fixed={"Rs": "0.5"}), TypeError, r"fixed\['Rs'\] must be a number"),
    (dict(fixed={"n": np.nan}), ValueError, r"fixed\['n'\] must be finite"),
    (dict(fixed={"Rsh": -5.0}), ValueError, "held value of Rsh must be more than 0"),
    (dict(fixed={"Rs": -0.1}), ValueError, "held value of Rs must be 0 or more"),
    (dict(fixed=dict(zip(velkid.FIT_PARAMETERS, CELLS[0][2:]))), ValueError, "every parameter"),
    (dict(convention="up"), ValueError, "convention must be"),
    (dict(convention=1), TypeError, "convention must be"),
])
def test_bad_input_raises_a_clear_error(kwargs, error, match):
    arguments = dict(voltage=V, current=I, area=1.0, temperature=300.0)
    arguments.update(kwargs)
    with pytest.raises(error, match=match):
        velkid.fit(**arguments)


def test_joint_fits_share_the_diode_across_curves():
    """Repeated sweeps fitted as one data set give the cell back from twice the points; light
    levels with a dark curve among them share Rs, Rsh, Jo and n, each with its own Jph."""
    S, T, Jph, Rs, Rsh, Jo, n = CELLS[0]
    v, i = cell_curve(CELLS[0])
    joint = velkid.fit_joint([(v, i), (v[::-1], i[::-1])], S, T)
    assert joint.points == 2 * v.size
    assert joint.values["n"] == pytest.approx(n, rel=1e-6)
    levels = [cell_curve((S, T, jph, Rs, Rsh, Jo, n)) for jph in (Jph, 0.01, 0.0)]
    shared, per_curve = velkid.fit_joint(levels, S, T, own_jph=True)
    assert [c["value"] for c in per_curve] == pytest.approx([Jph, 0.01, 0.0], abs=1e-9)
    for name, value in (("Rs", Rs), ("Rsh", Rsh), ("Jo", Jo), ("n", n)):
        assert shared.values[name] == pytest.approx(value, rel=1e-6), name
    with pytest.raises(ValueError):
        velkid.fit_joint([], S, T)
