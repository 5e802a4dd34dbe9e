from collections.abc import Mapping, Sequence
from os import PathLike
from typing import Any, Literal, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str
__all__ = ["singlediode", "i_from_v", "v_from_i", "fit_single_diode", "SingleDiodeFit", "fit",
           "fit_joint",
           "FitResult", "FitError", "start", "Session", "StartResult", "FIGURES",
           "SINGLEDIODE_COLUMNS", "PARAMETER_COLUMNS", "UNITS", "METHODS", "FIT_PARAMETERS",
           "FIT_UNITS", "SINGLE_DIODE_FIT_PARAMETERS", "SINGLE_DIODE_FIT_UNITS", "BOLTZMANN",
           "ELEMENTARY_CHARGE", "CODATA_BOLTZMANN", "CODATA_ELEMENTARY_CHARGE", "__version__"]

PARAMETER_COLUMNS: tuple[str, ...]
SINGLEDIODE_COLUMNS: tuple[str, ...]
FIGURES: tuple[str, ...]
UNITS: dict[str, str]
METHODS: tuple[str, ...]
FIT_PARAMETERS: tuple[str, ...]
FIT_UNITS: dict[str, str]
SINGLE_DIODE_FIT_PARAMETERS: tuple[str, ...]
SINGLE_DIODE_FIT_UNITS: dict[str, str]
BOLTZMANN: float
ELEMENTARY_CHARGE: float
CODATA_BOLTZMANN: float
CODATA_ELEMENTARY_CHARGE: float

_Method = Literal["lambertw", "newton", "brentq", "chandrupatla"]
_Convention = Literal["load", "generator"]
_Numeric = float | npt.ArrayLike | pd.Series | pd.DataFrame

@overload
def singlediode(photocurrent: float, saturation_current: float, resistance_series: float,
                resistance_shunt: float, nNsVth: float, *, method: _Method = ...,
                threads: int | None = ...) -> dict[str, np.float64]: ...
@overload
def singlediode(photocurrent: _Numeric, saturation_current: _Numeric,
                resistance_series: _Numeric, resistance_shunt: _Numeric, nNsVth: _Numeric, *,
                method: _Method = ...,
                threads: int | None = ...) -> pd.DataFrame | dict[str, Any]: ...
@overload
def i_from_v(voltage: float, photocurrent: float, saturation_current: float,
             resistance_series: float, resistance_shunt: float, nNsVth: float, *,
             method: _Method = ..., threads: int | None = ...) -> np.float64: ...
@overload
def i_from_v(voltage: _Numeric, photocurrent: _Numeric, saturation_current: _Numeric,
             resistance_series: _Numeric, resistance_shunt: _Numeric, nNsVth: _Numeric, *,
             method: _Method = ...,
             threads: int | None = ...) -> npt.NDArray[np.float64] | pd.Series | np.float64: ...
@overload
def v_from_i(current: float, photocurrent: float, saturation_current: float,
             resistance_series: float, resistance_shunt: float, nNsVth: float, *,
             method: _Method = ..., threads: int | None = ...) -> np.float64: ...
@overload
def v_from_i(current: _Numeric, photocurrent: _Numeric, saturation_current: _Numeric,
             resistance_series: _Numeric, resistance_shunt: _Numeric, nNsVth: _Numeric, *,
             method: _Method = ...,
             threads: int | None = ...) -> npt.NDArray[np.float64] | pd.Series | np.float64: ...

class StartResult:
    parameters_read: bool
    completed: bool
    refusal: Mapping[str, Any] | None
    error: Mapping[str, Any] | None
    message: str | None
    exp_overflow_reports: int
    texts: Mapping[str, str]
    values: Mapping[str, float | None]
    computed: Mapping[str, bool]
    V: npt.NDArray[np.float64]
    I: npt.NDArray[np.float64]
    plot_mA: npt.NDArray[np.float64]
    lines: tuple[str, ...]
    listing: str
    def __init__(self, fields: Mapping[str, Any]) -> None: ...
    def _repr_html_(self) -> str: ...

_StartValue = float | str

class Session:
    def __init__(self, literal: bool = ...) -> None: ...
    def start(self, S: _StartValue, Jph: _StartValue, Rs: _StartValue, Rsh: _StartValue,
              Jo: _StartValue, n: _StartValue, T: _StartValue) -> StartResult: ...
    def clear(self) -> None: ...
    def save(self, path: str | bytes | PathLike[str] | PathLike[bytes]) -> None: ...

def start(S: _StartValue, Jph: _StartValue, Rs: _StartValue, Rsh: _StartValue, Jo: _StartValue,
          n: _StartValue, T: _StartValue, literal: bool = ...) -> StartResult: ...

class FitError(RuntimeError):
    status: str
    reason: str
    def __init__(self, status: str, reason: str) -> None: ...

class _FitBase:
    values: Mapping[str, float]
    stderr: Mapping[str, float]
    ci95: Mapping[str, tuple[float | None, float | None]]
    profiled: Mapping[str, bool]
    fixed: Mapping[str, bool]
    determination: Mapping[str, str]
    correlation: npt.NDArray[np.float64]
    rms: float
    points: int
    iterations: int
    convention: str
    measured: Mapping[str, float | None]
    measured_stderr: Mapping[str, float | None]
    model: Mapping[str, float | None]
    def _repr_html_(self) -> str: ...

class FitResult(_FitBase):
    def __init__(self, fields: Mapping[str, Any]) -> None: ...

class SingleDiodeFit(_FitBase):
    n: float | None
    n_stderr: float | None
    n_ci95: tuple[float | None, float | None] | None
    def __init__(self, fields: Mapping[str, Any]) -> None: ...
    @property
    def photocurrent(self) -> float: ...
    @property
    def saturation_current(self) -> float: ...
    @property
    def resistance_series(self) -> float: ...
    @property
    def resistance_shunt(self) -> float: ...
    @property
    def nNsVth(self) -> float: ...
    def to_frame(self) -> pd.Series: ...

def fit(voltage: npt.ArrayLike | pd.Series, current: npt.ArrayLike | pd.Series, area: float,
        temperature: float, fixed: Mapping[str, float] | None = ...,
        convention: _Convention | None = ...) -> FitResult: ...
def fit_joint(curves: Sequence[tuple[npt.ArrayLike | pd.Series, npt.ArrayLike | pd.Series]],
              area: float, temperature: float, *, own_jph: bool = ...,
              fixed: Mapping[str, float] | None = ...,
              convention: _Convention | None = ...
              ) -> FitResult | tuple[FitResult, list[dict[str, Any]]]: ...
def fit_single_diode(voltage: npt.ArrayLike | pd.Series, current: npt.ArrayLike | pd.Series, *,
                     fixed: Mapping[str, float] | None = ...,
                     convention: _Convention | None = ..., cells_in_series: int | None = ...,
                     temperature: float | None = ...) -> SingleDiodeFit: ...
