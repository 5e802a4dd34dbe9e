"""Checked by mypy against velkid's stubs (test_typing): the calls of the module's documentation,
typed as a user's code would be."""

import numpy as np
import numpy.typing as npt

import velkid


def power_at(v: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    current = velkid.i_from_v(v, 8.0, 5e-10, 0.3, 300.0, 1.6, method="newton")
    return np.asarray(v * current, dtype=np.float64)


def figures() -> float:
    out = velkid.singlediode(8.0, 5e-10, 0.3, 300.0, 1.6)
    return float(out["p_mp"])


def fitted(v: npt.NDArray[np.float64], i: npt.NDArray[np.float64]) -> float:
    result: velkid.SingleDiodeFit = velkid.fit_single_diode(v, i, cells_in_series=60,
                                                            temperature=298.15)
    low, high = result.ci95["nNsVth"]
    assert result.n is not None and low is not None and high is not None
    return result.nNsVth + result.n + high - low


def started() -> str:
    run = velkid.start(1, 0.03, 0.5, 1000, 1e-12, 1.3, 300)
    return run.texts["Voc"] + velkid.__version__
