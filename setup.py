"""Builds velkid's C++ half with the project's own CMake build (pyproject.toml has the rest): the
module alone (no Qt), Release, stripped, in a folder outside the source tree that is removed
afterwards. The version is project()'s in CMakeLists.txt, the one version of the build."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# Every file the build makes goes here, not into the source tree.
SCRATCH = Path(tempfile.mkdtemp(prefix="velkid-pip-"))
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(Velkid VERSION ([0-9.]+)", text, re.MULTILINE)
    if not match:
        raise RuntimeError("CMakeLists.txt names no project() version")
    return match.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = SCRATCH / "cmake"
        jobs = os.environ.get("VELKID_BUILD_JOBS", str(min(8, os.cpu_count() or 1)))
        launcher = []
        if shutil.which("ccache"):
            launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir),
                        "-DCMAKE_BUILD_TYPE=Release", "-DVELKID_MODULE_ONLY=ON",
                        "-DVELKID_PYTHON=ON", "-DVELKID_PYTHON_STRIP=ON", *launcher,
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DVELKID_PYTHON_PACKAGE_DIR={package_dir}"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_velkid", "-j", jobs],
                       check=True)


setup(version=project_version(),
      ext_modules=[Extension("velkid._velkid", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": str(SCRATCH / "build")},
               "egg_info": {"egg_base": str(SCRATCH)}})
