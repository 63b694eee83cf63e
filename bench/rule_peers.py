#!/usr/bin/env python3
"""Apery's continued fraction 6/zeta(3) = cf(5, -n^6, 34n^3+51n^2+27n+5), side by side in one
run: contfrac real --digits against mpmath evaluating the same fraction backward at the same
precision, against the forward recurrence in GMP integers (bench/bare_rule.cpp), and alone on
every core at 10^6 digits.  Each side is a whole process, timed by the wall clock, the runs
alternating; the ratio is taken from the medians.  The digits must agree (mpmath's to all but
its last few), or the exit status is 1.

    bench/rule_peers.py --contfrac BUILD/command/contfrac --bare BUILD/bench/bare_rule
    bench/rule_peers.py --smoke ...        the same rows, small (a second or two)
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

RULE = "cf(5, -n^6, 34n^3+51n^2+27n+5)"
DIGITS_PER_TERM = 3.0623  # 8 log10(1 + sqrt 2)

MPMATH = """
import sys
from mpmath import mp, mpf, nstr
digits = int(sys.argv[1])
mp.dps = digits + 20
terms = int((digits + 20) / %r) + 2
t = mpf(0)
for n in range(terms, 0, -1):  # backward: t = a(n) / (b(n) + t)
    t = mpf(-n**6) / (34*n**3 + 51*n**2 + 27*n + 5 + t)
print(nstr(5 + t, digits, strip_zeros=False))
""" % DIGITS_PER_TERM


def timed(argv):
    start = time.perf_counter()
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    return time.perf_counter() - start, out.strip()


def side_by_side(a, b, runs):
    ta, tb, out_a, out_b = [], [], "", ""
    for _ in range(runs):
        t, out_a = timed(a)
        ta.append(t)
        t, out_b = timed(b)
        tb.append(t)
    return statistics.median(ta), statistics.median(tb), out_a, out_b


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--contfrac", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    small, mid, large = (300, 2000, 10000) if args.smoke else (20000, 100000, 1000000)
    runs = 1 if args.smoke else args.runs
    real = [args.contfrac, "real", RULE, "--jobs", "1", "--digits"]
    faults = 0

    t_ours, t_mp, ours, theirs = side_by_side(
        real + [str(small)], [sys.executable, "-c", MPMATH, str(small)], runs)
    agree = ours[: small - 5] == theirs[: small - 5]
    faults += not agree
    print(f"{small} digits: contfrac {t_ours:.3f} s, mpmath backward {t_mp:.3f} s, "
          f"{t_mp / t_ours:.0f}x{'' if agree else '  DIGITS DIFFER'}")

    t_ours, t_bare, ours, theirs = side_by_side(real + [str(mid)], [args.bare, str(mid)], runs)
    agree = ours == theirs
    faults += not agree
    print(f"{mid} digits: contfrac {t_ours:.3f} s, forward GMP recurrence {t_bare:.3f} s, "
          f"{t_bare / t_ours:.1f}x{'' if agree else '  DIGITS DIFFER'}")

    cores = os.cpu_count() or 1
    every = [args.contfrac, "real", RULE, "--jobs", str(cores), "--digits", str(large)]
    t_all = statistics.median(timed(every)[0] for _ in range(runs))
    print(f"{large} digits on {cores} cores: contfrac {t_all:.2f} s")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
