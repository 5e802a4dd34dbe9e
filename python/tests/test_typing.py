"""The stubs and py.typed: Debian's mypy finds them, stubtest finds them true to the module, and
a typed user's code checks clean while a wrong call is caught."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

import velkid

HERE = Path(__file__).resolve().parent
PACKAGE_PARENT = Path(velkid.__file__).resolve().parent.parent

pytest.importorskip("mypy")


def mypy(*args):
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_PARENT))
    # An installed package is found as installed (py.typed); a build's folder through MYPYPATH.
    if args[0] == "mypy" and PACKAGE_PARENT.name not in ("site-packages", "dist-packages"):
        env["MYPYPATH"] = str(PACKAGE_PARENT)
    config = ["--mypy-config-file" if args[0] == "mypy.stubtest" else "--config-file",
              str(HERE / "mypy.ini")]
    if args[0] == "mypy":
        config += ["--cache-dir", os.devnull]
    return subprocess.run([sys.executable, "-m", *args, *config], capture_output=True,
                          text=True, timeout=240, env=env, cwd=PACKAGE_PARENT)


def test_package_is_marked_typed():
    package = Path(velkid.__file__).resolve().parent
    assert (package / "py.typed").is_file()
    assert (package / "__init__.pyi").is_file() and (package / "dask.pyi").is_file()


def test_stubs_match_the_module():
    done = mypy("mypy.stubtest", "velkid", "--allowlist", str(HERE / "stubtest-allowlist.txt"))
    assert done.returncode == 0, done.stdout + done.stderr


def test_typed_code_checks_clean_and_a_wrong_call_does_not(tmp_path):
    package = PACKAGE_PARENT / "velkid"
    done = mypy("mypy", "--strict", str(package / "__init__.pyi"), str(package / "dask.pyi"),
                str(HERE / "typing_sample.py"))
    assert done.returncode == 0, done.stdout + done.stderr
    wrong = tmp_path / "wrong.py"
    wrong.write_text("import velkid\n"
                     "velkid.singlediode(8.0, 5e-10, 0.3, 300.0, 1.6, method='secant')\n"
                     "velkid.fit_single_diode([0.0], [1.0], cells_in_series='60')\n")
    done = mypy("mypy", str(wrong))
    assert done.returncode == 1
    assert 'wrong.py:2: error: No overload variant of "singlediode"' in done.stdout
    assert "wrong.py:3: error: Argument \"cells_in_series\"" in done.stdout
