"""Velkid's exact single-diode solver, its START and its fits for numpy, pandas and Dask.

The model is the single-diode equation in the generator convention (the current is positive at
short circuit), in SI units, with the usual names::

    I = IL - I0*(exp((V + I*Rs)/nNsVth) - 1) - (V + I*Rs)/Rsh

``singlediode``, ``i_from_v`` and ``v_from_i`` take the arguments of the most used Python PV
library (its ``method=`` names included: every one gives the same exact answer) and broadcast
them as numpy does. ``singlediode`` returns a DataFrame for one-dimensional input (on the first
Series' index), a dict for scalars and a dict of arrays for two or more dimensions. A vectorised
call releases the GIL and spreads over the cores; the result is bit for bit the same whatever
the thread count. Ctrl-C stops any long call with KeyboardInterrupt.

NaN (a pandas NA, a masked value) stands for a missing value: that set's results are NaN. A
value outside the model (a negative resistance, a shunt or thermal voltage not above 0, a
negative photocurrent or saturation current, an infinite value other than an infinite shunt)
raises ValueError naming the parameter and the first place where it occurs; an argument that is
not real numbers raises TypeError. Where double arithmetic cannot resolve a figure, the solver
solves the set again with MPFR (docs/python.md states the accuracy).

``fit_single_diode`` fits IL, I0, Rs, Rsh and nNsVth to measured points in V and A; ``fit`` is
the window's fit (Jph, Rs, Rsh, Jo, n with the area and temperature given); ``start`` and
``Session`` run the window's START. Every result pickles, copies and is read-only.
"""

from ._api import (
    BOLTZMANN,
    CODATA_BOLTZMANN,
    CODATA_ELEMENTARY_CHARGE,
    ELEMENTARY_CHARGE,
    FIGURES,
    FIT_PARAMETERS,
    FIT_UNITS,
    METHODS,
    PARAMETER_COLUMNS,
    SINGLE_DIODE_FIT_PARAMETERS,
    SINGLE_DIODE_FIT_UNITS,
    SINGLEDIODE_COLUMNS,
    UNITS,
    FitError,
    FitResult,
    Session,
    SingleDiodeFit,
    StartResult,
    __version__,
    fit,
    fit_joint,
    fit_single_diode,
    i_from_v,
    singlediode,
    start,
    v_from_i,
)

__all__ = ["singlediode", "i_from_v", "v_from_i", "fit_single_diode", "SingleDiodeFit", "fit",
           "fit_joint",
           "FitResult", "FitError", "start", "Session", "StartResult", "FIGURES",
           "SINGLEDIODE_COLUMNS", "PARAMETER_COLUMNS", "UNITS", "METHODS", "FIT_PARAMETERS",
           "FIT_UNITS", "SINGLE_DIODE_FIT_PARAMETERS", "SINGLE_DIODE_FIT_UNITS", "BOLTZMANN",
           "ELEMENTARY_CHARGE", "CODATA_BOLTZMANN", "CODATA_ELEMENTARY_CHARGE", "__version__"]


def __getattr__(name):
    # velkid.dask loads Dask only when it is first used.
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module 'velkid' has no attribute {name!r}")


def __dir__():
    return sorted(__all__ + ["dask"])
