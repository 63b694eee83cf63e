"""The package as Python users install it: a copy of the source tree, where
`python3 -m build --wheel --no-isolation` makes the wheel and `pip install --no-build-isolation .`
installs it, both offline; the wheel installed into a fresh venv (--system-site-packages) of each
Python given, which imports it from there, reads its version from the metadata and passes
test_calls, the docstrings' examples included; and mypy --strict on typed_use.py against the
installed stubs, where mypy is installed.

Usage: wheel_test.py SOURCE_DIR WORK_DIR VERSION PYTHON...  Run by the Python that builds (it
has build, setuptools and wheel); a Python of another ABI than the wheel's is named and left
out.  CMAKE_BUILD_PARALLEL_LEVEL and CMAKE_CXX_COMPILER_LAUNCHER (ccache) reach the build."""

import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

# Run in each venv, away from the source tree: where the package comes from, and its version.
WHERE = """
import importlib.metadata, sys, contfrac
print(sys.version.split()[0], sys.executable, contfrac.__file__,
      contfrac._contfrac.__file__, importlib.metadata.version('contfrac'))
"""

failures = []


def run(command, **kwargs):
    """The command's output; a failure is counted, with its output, and gives None."""
    print("$", " ".join(map(str, command)), flush=True)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          **kwargs)
    if done.returncode != 0:
        failures.append(f"{command} exited with {done.returncode}:\n{done.stdout}")
        print(done.stdout)
        return None
    return done.stdout


def expect(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message, flush=True)


def copy_source(source, target):
    """The tree as a clone holds it, without build trees, so that the test writes nothing
    into the source."""
    def ignored(directory, names):
        skip = {"__pycache__"} | {n for n in names if n.endswith(".egg-info")}
        if Path(directory).resolve() == source:
            skip |= {".git", "build", "out", "dist"}
        return skip & set(names)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target, ignore=ignored)


def check_venv(python, venv, version):
    """The package installed in the venv, imported from it, with its version and tests."""
    out = run([venv / "bin" / "python", "-c", WHERE], cwd=venv)
    if out is None:
        return
    print(out, end="")
    fields = out.split()
    expect(len(fields) == 5, f"{python}: unexpected answer {out!r}")
    if len(fields) == 5:
        expect(all(Path(f).is_relative_to(venv) for f in fields[2:4]),
               f"{python}: contfrac not imported from {venv}: {fields[2:4]}")
        expect(fields[4] == version, f"{python}: metadata version {fields[4]}, not {version}")


def main():
    for module in ["build", "setuptools", "wheel", "ensurepip"]:
        try:
            __import__(module)
        except ImportError:
            print(f"skipped: {module} is not installed for {sys.executable} (Debian: "
                  "python3-build, python3-setuptools, python3-wheel, python3-venv)")
            sys.exit(77)
    source, work, version = Path(sys.argv[1]).resolve(), Path(sys.argv[2]), sys.argv[3]
    pythons = sys.argv[4:]
    print(f"building with Python {sys.version.split()[0]} at {sys.executable}", flush=True)
    os.environ.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
    os.environ["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    os.environ.pop("PYTHONPATH", None)
    shutil.rmtree(work, ignore_errors=True)
    tree, dist = work / "src", work / "dist"
    copy_source(source, tree)

    if run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist, tree],
           cwd=tree) is None:
        return
    wheels = sorted(dist.glob("*.whl"))
    expect(len(wheels) == 1, f"wheels made: {wheels}")
    if not wheels:
        return
    wheel = wheels[0]
    ext_suffix = sysconfig.get_config_var("EXT_SUFFIX")
    expect(wheel.name.startswith(f"contfrac-{version}-"), f"{wheel.name}: not version {version}")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        found = [n for n in names if n.endswith(".dist-info/METADATA")]
        metadata = archive.read(found[0]).decode() if found else ""
    for name in ["__init__.py", "__init__.pyi", "py.typed", f"_contfrac{ext_suffix}"]:
        expect(f"contfrac/{name}" in names, f"{wheel.name} lacks contfrac/{name}")
    expect(f"\nVersion: {version}\n" in metadata, f"METADATA of another version:\n{metadata}")

    tests_dir = tree / "python" / "tests"
    seen = set()
    for index, python in enumerate(pythons):
        about = subprocess.run(
            [python, "-c", "import os, sys, sysconfig; "
                           "print(os.path.realpath(sys.executable), sysconfig.get_config_var('EXT_SUFFIX'))"],
            stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        if about[0] in seen:
            continue
        seen.add(about[0])
        if about[1] != ext_suffix:
            print(f"left out: {python} loads {about[1]} modules, the wheel holds {ext_suffix}")
            continue
        venv = work / f"venv{index}"
        if run([python, "-m", "venv", "--system-site-packages", venv]) is None:
            continue
        if run([venv / "bin" / "python", "-m", "pip", "install", "--no-index", "--no-deps",
                wheel]) is None:
            continue
        check_venv(python, venv, version)
        out = run([venv / "bin" / "python", "-m", "unittest", "test_calls"], cwd=tests_dir)
        if out is not None:
            print(*out.strip().splitlines()[-3:], sep="\n")

    # pip install . from the root of the tree, into a venv of the Python that builds.
    venv = work / "venv-pip"
    if run([sys.executable, "-m", "venv", "--system-site-packages", venv]) is not None and run(
            [venv / "bin" / "python", "-m", "pip", "install", "--no-build-isolation",
             "--no-index", "."], cwd=tree) is not None:
        check_venv(sys.executable, venv, version)
        # The stubs as installed, found through py.typed, with the mypy of this Python.
        if subprocess.run([venv / "bin" / "python", "-c", "import mypy"]).returncode == 0:
            run([venv / "bin" / "python", "-m", "mypy", "--strict", "--no-incremental",
                 "--cache-dir", work / "mypy_cache", tests_dir / "typed_use.py"], cwd=work)
        else:
            print(f"mypy is not installed for {sys.executable}: the installed stubs unchecked")

    if not failures:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
    if failures:
        print(f"\n{len(failures)} failures:\n" + "\n".join(failures))
        sys.exit(1)
    print("the wheel and pip install . work")
