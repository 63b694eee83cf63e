#!/usr/bin/env python3
"""contfrac real pi beside its yardstick and beside PARI/GP, side by side in one run.

The yardstick is bench/pi_yardstick: one arb_const_pi at 3.5 bits a term and one
fmpq_get_cfrac of its midpoint, uncertified, the least any program must do.  contfrac and
the yardstick write the same bytes (checked), each as a whole process, on one thread and on
every core (--jobs N beside JOBS = N of FLINT).  gp computes contfrac(Pi) at 100 000 digits on
one thread, against contfrac's 97 000 terms with --jobs 1 (gp does not certify its last few:
96 000 are compared).  The runs alternate, ours then theirs; a row's figure is the median of
the pairs' ratios, theirs / ours (above 1: contfrac is faster).  Any disagreement makes the
exit status 1.  Without gp on PATH its row is left out.

    bench/pi_peers.py                 the full rows (a minute)
    bench/pi_peers.py --smoke         the same rows, small (a second or two)
    bench/pi_peers.py --runs 15 --only yardstick
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build/default"


def timed(argv, out_path):
    """Wall seconds of one run writing its standard output to out_path."""
    with open(out_path, "wb") as out:
        start = time.monotonic()
        done = subprocess.run(argv, stdout=out, stderr=subprocess.PIPE, check=False)
        seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode()[-500:]}")
    return seconds


def side_by_side(ours, theirs, runs, work):
    """Median seconds of each and the median ratio theirs / ours over alternating pairs, and
    the two outputs' paths."""
    ours_out, theirs_out = os.path.join(work, "ours"), os.path.join(work, "theirs")
    pairs = []
    for _ in range(runs):
        pairs.append((timed(ours, ours_out), timed(theirs, theirs_out)))
    return (statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs),
            statistics.median(p[1] / p[0] for p in pairs), ours_out, theirs_out)


def terms_in(path):
    with open(path) as f:
        return f.read().split()


def yardstick_rows(args, work, terms):
    ok = True
    for jobs in sorted({1, os.cpu_count() or 1}):
        ours = [args.contfrac, "real", "pi", "--terms", str(terms), "--only-terms",
                "--jobs", str(jobs)]
        theirs = [args.yardstick, str(terms), str(jobs)]
        ours_s, theirs_s, ratio, a, b = side_by_side(ours, theirs, args.runs, work)
        with open(a, "rb") as fa, open(b, "rb") as fb:
            same = fa.read() == fb.read()
        ok = ok and same
        print(f"pi {terms:>8} terms, {jobs:>2} thread{'s' if jobs > 1 else ' '}   contfrac "
              f"{ours_s:7.3f} s   yardstick {theirs_s:7.3f} s   yardstick/contfrac {ratio:5.2f}x"
              + ("" if same else "   DIFFERENT BYTES"), flush=True)
    return ok


def gp_row(args, work, terms, digits, compared):
    script = os.path.join(work, "pi.gp")
    with open(script, "w") as f:
        f.write(f"default(nbthreads, 1);\ndefault(realprecision, {digits});\n")
        f.write('v = contfrac(Pi);\nfor (i = 1, #v, print1(v[i], " ")); print();\nquit;\n')
    ours = [args.contfrac, "real", "pi", "--terms", str(terms), "--only-terms", "--jobs", "1"]
    theirs = [args.gp, "-q", "--default", "parisize=1000000000", script]
    ours_s, theirs_s, ratio, a, b = side_by_side(ours, theirs, args.runs, work)
    mine, gp_terms = terms_in(a), terms_in(b)
    ok = len(mine) == terms and mine[:compared] == gp_terms[:compared]
    print(f"pi {terms:>8} terms,  1 thread    contfrac {ours_s:7.3f} s   gp        "
          f"{theirs_s:7.3f} s   gp/contfrac        {ratio:5.1f}x"
          + ("" if ok else "   TERMS DIFFER"), flush=True)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--contfrac", default=str(BUILD / "command/contfrac"))
    parser.add_argument("--yardstick", default=str(BUILD / "bench/pi_yardstick"))
    parser.add_argument("--gp", default=shutil.which("gp"))
    parser.add_argument("--smoke", action="store_true", help="small sizes: a second or two")
    parser.add_argument("--runs", type=int, help="pairs of runs of each row (default 9, smoke 1)")
    parser.add_argument("--only", choices=["yardstick", "gp"], help="this row alone")
    args = parser.parse_args()
    args.runs = args.runs or (1 if args.smoke else 9)
    ok = True
    with tempfile.TemporaryDirectory() as work:
        if args.only != "gp":
            ok = yardstick_rows(args, work, 10000 if args.smoke else 1000000) and ok
        if args.only != "yardstick" and args.gp:
            if args.smoke:
                ok = gp_row(args, work, 970, 1000, 960) and ok
            else:
                ok = gp_row(args, work, 97000, 100000, 96000) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
