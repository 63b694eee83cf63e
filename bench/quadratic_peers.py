#!/usr/bin/env python3
"""a x^2 + b xy + c y^2 + d x + e y + f = 0 for 300 seeded random equations with coefficients
in -100..100: contfrac diophantine beside SymPy's diophantine, side by side in one run.

SymPy answers every equation in one process, each under an alarm of --limit seconds (an
equation past it counts as the limit, so SymPy's figure is a lower bound); contfrac runs one
process per equation (start-up included).  Where SymPy's answer is a finite set it is compared
with contfrac's list, and a disagreement makes the exit status 1.  SymPy not installed: its
side is left out.

    bench/quadratic_peers.py                  300 equations, 2 s each at most for SymPy
    bench/quadratic_peers.py --smoke          10 equations, 1 s each at most
"""

import argparse
import json
import random
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

SYMPY_SCRIPT = """
import json, signal, sys, time
from sympy import symbols
from sympy.solvers.diophantine.diophantine import diophantine
x, y = symbols("x y", integer=True)
limit = float(sys.argv[1])
def alarm(signum, frame):
    raise TimeoutError
signal.signal(signal.SIGALRM, alarm)
for line in sys.stdin:
    a, b, c, d, e, f = json.loads(line)
    start = time.perf_counter()
    signal.setitimer(signal.ITIMER_REAL, limit)
    try:
        found = diophantine(a*x**2 + b*x*y + c*y**2 + d*x + e*y + f, syms=(x, y))
        signal.setitimer(signal.ITIMER_REAL, 0)
        finite = all(not getattr(s[0], "free_symbols", set()) and
                     not getattr(s[1], "free_symbols", set()) for s in found)
        points = sorted([int(s[0]), int(s[1])] for s in found) if finite else None
    except TimeoutError:
        points, finite = "timeout", False
    except Exception as error:
        signal.setitimer(signal.ITIMER_REAL, 0)
        points = "error: " + type(error).__name__
    print(json.dumps([time.perf_counter() - start, points]), flush=True)
"""


def equations(count, seed=34):
    rng = random.Random(seed)
    return [[rng.randint(-100, 100) for _ in range(6)] for _ in range(count)]


def run_contfrac(contfrac, eqs):
    answers, start = [], time.perf_counter()
    for q in eqs:
        out = subprocess.run([contfrac, "diophantine", "--json", "--coefficients", "--",
                              *map(str, q)], capture_output=True, text=True, check=False)
        answers.append(json.loads(out.stdout) if out.returncode == 0 else None)
    return time.perf_counter() - start, answers


def run_sympy(python, eqs, limit):
    text = "".join(json.dumps(q) + "\n" for q in eqs)
    start = time.perf_counter()
    out = subprocess.run([python, "-c", SYMPY_SCRIPT, str(limit)], input=text,
                         capture_output=True, text=True, check=False)
    wall = time.perf_counter() - start
    if out.returncode != 0:
        return None, None
    rows = [json.loads(line) for line in out.stdout.splitlines()]
    return wall, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--contfrac", default=str(ROOT / "build/run/command/contfrac"))
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--limit", type=float, default=2.0)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    if args.smoke:
        args.count, args.limit = 10, 1.0
    eqs = equations(args.count)
    ours, answers = run_contfrac(args.contfrac, eqs)
    failed = [q for q, a in zip(eqs, answers) if a is None]
    print(f"contfrac diophantine: {len(eqs)} equations in {ours:.2f} s "
          f"({len(failed)} out of reach)")
    probe = subprocess.run([args.python, "-c", "import sympy"], capture_output=True, check=False)
    if probe.returncode != 0:
        print("SymPy: not installed, left out")
        return 1 if failed else 0
    wall, rows = run_sympy(args.python, eqs, args.limit)
    if rows is None or len(rows) != len(eqs):
        print("SymPy: its process failed")
        return 1
    timeouts = sum(1 for _, p in rows if p == "timeout")
    spent = sum(min(t, args.limit) for t, _ in rows)
    disagree = 0
    for q, a, (_, points) in zip(eqs, answers, rows):
        if a is None or not isinstance(points, list):
            continue
        finite = not a["families"] and not a["recurrences"] and not a["every_pair"]
        if finite and sorted(a["points"]) != points:
            disagree += 1
            print(f"  differ on {q}: contfrac {a['points']}, SymPy {points}")
    print(f"SymPy diophantine: {spent:.2f} s at least in one process ({wall:.2f} s wall, "
          f"{timeouts} stopped at {args.limit} s)")
    print(f"ratio: {spent / ours:.1f}x (a lower bound)")
    return 1 if disagree or failed else 0


if __name__ == "__main__":
    sys.exit(main())
