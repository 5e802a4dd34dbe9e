from collections.abc import Mapping, Sequence
from typing import Literal

from dask.dataframe.core import DataFrame as _DaskFrame

__all__ = ["singlediode", "fit", "FIT_COLUMNS"]
FIT_COLUMNS: tuple[str, ...]

def singlediode(ddf: _DaskFrame, *, threads: int | None = ...) -> _DaskFrame: ...
def fit(ddf: _DaskFrame, *, by: str | Sequence[str], voltage: str = ..., current: str = ...,
        fixed: Mapping[str, float] | None = ...,
        convention: Literal["load", "generator"] | None = ...,
        cells_in_series: int | None = ..., temperature: float | None = ...) -> _DaskFrame: ...
