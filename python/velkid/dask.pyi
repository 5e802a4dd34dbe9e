from collections.abc import Mapping, Sequence
from typing import Literal

import dask.dataframe as dd

__all__ = ["singlediode", "fit", "FIT_COLUMNS"]
FIT_COLUMNS: tuple[str, ...]

def singlediode(ddf: dd.DataFrame, *, threads: int | None = ...) -> dd.DataFrame: ...
def fit(ddf: dd.DataFrame, *, by: str | Sequence[str], voltage: str = ..., current: str = ...,
        fixed: Mapping[str, float] | None = ...,
        convention: Literal["load", "generator"] | None = ...,
        cells_in_series: int | None = ..., temperature: float | None = ...) -> dd.DataFrame: ...
