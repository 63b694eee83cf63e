#!/usr/bin/env python3
"""contfrac real and contfrac root beside PARI/GP on the same numbers, side by side in one run.

Each side is timed as a whole process (wall clock, one thread each: gp with nbthreads = 1),
and each prints every term to a file: contfrac its certified terms, gp the terms of
contfrac(x) at the stated digits.  The runs alternate, contfrac then gp, and the ratio is
taken from the medians.  The terms contfrac prints must be gp's first terms (gp does not
certify its last few, so only that many are compared); any disagreement makes the exit
status 1.  Without gp on PATH contfrac runs alone.

    bench/real_peers.py                    the full workloads (a minute or two)
    bench/real_peers.py --smoke            the same rows, small (a second or two)
    bench/real_peers.py --only log2 --runs 5
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


@dataclass
class Row:
    name: str
    argv: list  # contfrac's arguments, after the program
    terms: int  # terms contfrac prints
    gp_number: str  # the number in gp's syntax
    gp_digits: int  # gp's precision in decimal digits
    bound: float = 0.0  # when set, contfrac alone must finish within this many seconds
    gp_by_default: bool = True
    only_terms: bool = True  # real takes --only-terms; root prints its terms alone anyway
    compared: int = 0  # when set, only this many leading terms are compared with gp's


def rows(smoke):
    """The workloads: full, or small enough for a test."""
    if smoke:
        return [
            Row("log2", ["real", "log(2)"], 2000, "log(2)", 2100),
            Row("zeta3", ["real", "zeta(3)"], 2000, "zeta(3)", 2100),
            Row("cbrt2", ["root", "x^3-2"], 2000, "2^(1/3)", 2100, only_terms=False),
        ]
    return [
        Row("log2", ["real", "log(2)"], 96000, "log(2)", 100000),
        # gp at a million digits takes long: its row runs with --gp-zeta3 only.
        Row("zeta3", ["real", "zeta(3)"], 1000000, "zeta(3)", 1040000, bound=60.0,
            gp_by_default=False),
        # The one real root of x^3 - 2; gp's 2^(1/3) at 10^5 digits has about 97180 terms.
        Row("cbrt2", ["root", "x^3-2"], 97000, "2^(1/3)", 100000, only_terms=False,
            compared=96000),
    ]


def timed(argv, out_path):
    """Wall seconds of one run writing its standard output to out_path."""
    with open(out_path, "wb") as out:
        start = time.monotonic()
        done = subprocess.run(argv, stdout=out, stderr=subprocess.PIPE, check=False)
        seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode()[-500:]}")
    return seconds


def gp_script(row, path):
    # Every term printed, as contfrac prints them: one line, a space after each.
    with open(path, "w") as f:
        f.write(f"default(nbthreads, 1);\ndefault(realprecision, {row.gp_digits});\n")
        f.write(f"v = contfrac({row.gp_number});\n")
        f.write('for (i = 1, #v, print1(v[i], " ")); print();\nquit;\n')


def terms_in(path):
    with open(path) as f:
        return f.read().split()


def run_row(row, args, work):
    ours_out = os.path.join(work, row.name + ".contfrac")
    theirs_out = os.path.join(work, row.name + ".gp")
    script = os.path.join(work, row.name + ".gp.txt")
    gp_script(row, script)
    with_gp = args.gp is not None and (row.gp_by_default or args.gp_zeta3)
    argv = [args.contfrac, *row.argv, "--terms", str(row.terms), "--jobs", "1"]
    if row.only_terms:
        argv.append("--only-terms")
    gp_argv = [args.gp, "-q", "--default", "parisize=1000000000", script] if with_gp else None
    ours, theirs = [], []
    for _ in range(args.runs):
        ours.append(timed(argv, ours_out))
        if gp_argv:
            theirs.append(timed(gp_argv, theirs_out))
    mine = terms_in(ours_out)
    ok = len(mine) == row.terms
    if gp_argv:
        gp_terms = terms_in(theirs_out)
        if row.compared:
            mine, gp_terms = mine[: row.compared], gp_terms[: row.compared]
        if gp_terms[: len(mine)] != mine:
            first = next((i for i, (a, b) in enumerate(zip(mine, gp_terms)) if a != b), None)
            print(f"{row.name}: contfrac and gp differ at term {first}", file=sys.stderr)
            ok = False
    ours_s = statistics.median(ours)
    line = f"{row.name:6} {row.terms:>8} terms   contfrac {ours_s:8.3f} s"
    if gp_argv:
        theirs_s = statistics.median(theirs)
        line += f"   gp {theirs_s:8.3f} s   gp/contfrac {theirs_s / ours_s:7.1f}x"
    if row.bound and not args.smoke:
        line += f"   bound {row.bound:.0f} s: {'met' if ours_s < row.bound else 'MISSED'}"
        ok = ok and ours_s < row.bound
    print(line + ("" if ok else "   FAILED"), flush=True)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--contfrac", default=str(ROOT / "build/default/command/contfrac"))
    parser.add_argument("--gp", default=shutil.which("gp"))
    parser.add_argument("--smoke", action="store_true", help="small sizes: a second or two")
    parser.add_argument("--runs", type=int, help="runs of each command (default 3, smoke 1)")
    parser.add_argument("--only", action="append", help="run this row (repeatable)")
    parser.add_argument("--gp-zeta3", action="store_true", help="gp beside zeta(3) too (long)")
    args = parser.parse_args()
    args.runs = args.runs or (1 if args.smoke else 3)
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for row in rows(args.smoke):
            if args.only and row.name not in args.only:
                continue
            ok = run_row(row, args, work) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
