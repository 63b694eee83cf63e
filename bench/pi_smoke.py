#!/usr/bin/env python3
"""The long run of pi, smoke-tested: 10^8 terms streamed to a file, their first 10^7 equal to
those of a separate 10^7-term run, each run's wall time and peak memory printed, then the
statistics of the terms beside Khinchin's and Gauss-Kuzmin's (bench/term_stats).

Not a test of CI: the 10^8 run takes a minute or two on every core and 1.5 to 2 GB, and its
file some 300 MB.  The progress line of the long run is on standard error when that is a
terminal.  Exit status 1 when a run fails or the prefixes differ.

    bench/pi_smoke.py                                10^8 against 10^7
    bench/pi_smoke.py --terms 10000000 --prefix 1000000
    bench/pi_smoke.py --work /scratch --keep         the files kept in /scratch
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build/default"


def run(argv, out_path):
    """Wall seconds and peak resident bytes of one run writing standard output to out_path."""
    with open(out_path, "wb") as out:
        start = time.monotonic()
        child = subprocess.Popen(argv, stdout=out)
        # wait4 gives this child's own accounting, not the most of all children so far.
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {child.returncode}")
    return seconds, usage.ru_maxrss * 1024  # kB on Linux


def is_prefix(short_path, long_path):
    """Whether the terms of short_path (one line, a space after each) begin long_path's."""
    size = os.path.getsize(short_path)
    with open(short_path, "rb") as short, open(long_path, "rb") as long:
        left = size - 1  # the short line without its newline
        while left > 0:
            a = short.read(min(left, 1 << 24))
            if not a or long.read(len(a)) != a:
                return False
            left -= len(a)
        return short.read(1) == b"\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--contfrac", default=str(BUILD / "command/contfrac"))
    parser.add_argument("--term-stats", default=str(BUILD / "bench/term_stats"))
    parser.add_argument("--number", default="pi")
    parser.add_argument("--terms", type=int, default=100_000_000)
    parser.add_argument("--prefix", type=int, default=10_000_000)
    parser.add_argument("--jobs", help="threads of each run (default every core)")
    parser.add_argument("--work", help="where the files go (default a temporary directory)")
    parser.add_argument("--keep", action="store_true", help="keep the files")
    args = parser.parse_args()
    if not 0 < args.prefix <= args.terms:
        parser.error("--prefix must be between 1 and --terms")

    def argv(count):
        line = [args.contfrac, "real", args.number, "--terms", str(count), "--only-terms"]
        return line + (["--jobs", args.jobs] if args.jobs else [])

    work = tempfile.mkdtemp(prefix="pi_smoke.", dir=args.work)
    short_path = os.path.join(work, f"{args.number}.{args.prefix}")
    long_path = os.path.join(work, f"{args.number}.{args.terms}")
    ok = True
    try:
        for count, path in ((args.prefix, short_path), (args.terms, long_path)):
            seconds, peak = run(argv(count), path)
            print(f"{args.number} {count:>11} terms   {seconds:8.2f} s   peak {peak / 1e9:6.2f} GB"
                  f"   {os.path.getsize(path) / 1e6:8.1f} MB written", flush=True)
        ok = is_prefix(short_path, long_path)
        print(f"first {args.prefix} terms of the long run {'equal' if ok else 'DIFFER FROM'}"
              " the short run's", flush=True)
        stats = subprocess.run([args.term_stats, long_path], check=False)
        ok = ok and stats.returncode == 0
    finally:
        if args.keep:
            print(f"files kept in {work}")
        else:
            for path in (short_path, long_path):
                if os.path.exists(path):
                    os.remove(path)
            os.rmdir(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
