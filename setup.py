"""The package contfrac for pip and python3 -m build (pyproject.toml): its Python files as they
are, its extension contfrac._contfrac built by CMake as the rest of the project is, for the
Python that runs this build.

CMake's own environment variables apply (CMAKE_GENERATOR, CMAKE_BUILD_PARALLEL_LEVEL,
CMAKE_CXX_COMPILER_LAUNCHER=ccache); CMAKE_ARGS adds arguments to its configuration.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version of project(contfrac VERSION x.y.z) in CMakeLists.txt, the one source of it."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*contfrac\s+VERSION\s+([0-9][0-9.]*)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt: no project(contfrac VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project without its tests and benchmarks, optimised as the run preset
    builds it but without its debug information, which would make the wheel twenty times the
    size; builds the target of the extension alone, and takes the module that it
    makes."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DBUILD_TESTING=OFF",
                     "-DCONTFRAC_BUILD_BENCHMARKS=OFF", "-DCONTFRAC_BUILD_PYTHON=ON",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            configure.append("-GNinja")
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        build = ["cmake", "--build", str(build_dir), "--target", "contfrac_python"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(os.cpu_count() or 1)]
        for command in (configure, build):
            print(shlex.join(command), flush=True)
            subprocess.run(command, check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        built = build_dir / "python" / "contfrac" / target.name
        if not built.is_file():
            raise RuntimeError(f"CMake made no {built}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      package_dir={"": "python"},
      packages=["contfrac"],
      package_data={"contfrac": ["__init__.pyi", "py.typed"]},
      ext_modules=[Extension("contfrac._contfrac", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
