"""__init__.pyi against the module that it describes: mypy's stubtest on the package of the
build tree (PYTHONPATH=<build>/python, whose copy of the stubs is checked), with the allowlist
beside this file; then mypy --strict on typed_use.py, which uses every call, and typed_use.py
run.  Needs mypy for this Python (Debian: python3-mypy); without it, says so and exits 77,
which CTest counts as skipped."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import mypy  # noqa: F401
except ImportError:
    print(f"skipped: mypy is not installed for {sys.executable} (Debian: python3-mypy)")
    sys.exit(77)

here = Path(__file__).resolve().parent
print(f"Python {sys.version.split()[0]} at {sys.executable}", flush=True)
failed = []
with tempfile.TemporaryDirectory() as cache:
    environment = dict(os.environ, MYPYPATH=os.environ["PYTHONPATH"])
    for command in [
        [sys.executable, "-m", "mypy.stubtest", "--allowlist",
         here / "stubtest_allowlist.txt", "contfrac"],
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", cache, here / "typed_use.py"],
        [sys.executable, here / "typed_use.py"],
    ]:
        print("$", " ".join(map(str, command)), flush=True)
        # Away from the source tree, so that the package comes from the build tree alone.
        if subprocess.run(command, cwd=cache, env=environment).returncode != 0:
            failed.append(command[2])
if failed:
    print("failed:", ", ".join(map(str, failed)))
    sys.exit(1)
