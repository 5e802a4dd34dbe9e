"""Builds velkid's C++ half with the project's own CMake build (pyproject.toml has the rest)."""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("VELKID_BUILD_JOBS", str(min(8, os.cpu_count() or 1)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir),
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=OFF",
                        "-DVELKID_BENCH=OFF", "-DVELKID_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DVELKID_PYTHON_PACKAGE_DIR={package_dir}"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_velkid", "-j", jobs],
                       check=True)


# Not build/: that is the CMake build of scripts/build.sh.
setup(ext_modules=[Extension("velkid._velkid", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}})
