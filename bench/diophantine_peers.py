#!/usr/bin/env python3
"""x^2 - N y^2 = K for every non-square N up to a bound and 0 < |K| <= 20: contfrac beside
PARI/GP's qfbsolve and SymPy's diop_DN, side by side in one run.

Beside gp, one process on each side answers every N and K (contfrac pell 2..B --equals
-20..20, a gp loop over N then K); then, as beside SymPy, each side runs one process per K,
each answering every N.  Everything is on one thread (contfrac with --jobs 1), and a run is
the whole batch of processes, timed from outside (wall clock, start-up included on both
sides).  The two sides alternate run by run, and the ratio is taken pair by pair; the median
is reported.  The answers of one run are compared class by class:
each solution is moved to its class's member with x, y > 0 and the least x, using the unit
contfrac's pell prints.  qfbsolve(Qfb(1,0,-N), K, 1) lists the primitive classes, which are
compared with contfrac's classes of gcd(x, y) = 1; diop_DN lists them all.  A disagreement
makes the exit status 1.  A peer that is not installed is left out.

    bench/diophantine_peers.py                    N <= 2000 beside gp, N <= 300 beside SymPy
    bench/diophantine_peers.py --smoke            small bounds, one run (a second or two)
    bench/diophantine_peers.py --only gp --runs 7
"""

import argparse
import json
import math
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SYMPY_PYTHON = "/usr/bin/python3"
PAIR = re.compile(r"\[\s*(-?\d+)\s*,\s*(-?\d+)\s*\]")
PAIR_TUPLE = re.compile(r"\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\)")

SYMPY_SCRIPT = """
import math, sys
from sympy.solvers.diophantine.diophantine import diop_DN
k, bound = int(sys.argv[1]), int(sys.argv[2])
for n in range(2, bound + 1):
    if math.isqrt(n) ** 2 != n:
        print(n, diop_DN(n, k))
"""


def ks(limit):
    return [k for k in range(-limit, limit + 1) if k != 0]


def times(a, b, n):
    return (a[0] * b[0] + n * a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def positive(s, n):
    """Whether x + y sqrt n > 0, exactly."""
    x, y = s
    if x >= 0 and y >= 0:
        return (x, y) != (0, 0)
    if x <= 0 and y <= 0:
        return False
    # Opposite signs: the larger of x^2 and n y^2 carries the sign.
    return (x > 0) == (x * x > n * y * y)


def canonical(s, unit, n):
    """The member of the class of s with x, y > 0 and the least x: alpha = x + y sqrt n made
    positive, then stepped by the unit."""
    x, y = s if positive(s, n) else (-s[0], -s[1])
    while x <= 0 or y <= 0:
        x, y = times((x, y), unit, n)
    while True:
        dx, dy = times((x, y), (unit[0], -unit[1]), n)
        if dx <= 0 or dy <= 0:
            return (x, y)
        x, y = dx, dy


def run_batch(commands, outputs):
    """Runs each command to its output file in turn; the wall seconds of the whole batch."""
    start = time.perf_counter()
    for command, output in zip(commands, outputs):
        with open(output, "w") as out:
            status = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, text=True)
        if status.returncode != 0:
            sys.exit(f"{command[0]} failed ({status.returncode}): {status.stderr.strip()}")
    return time.perf_counter() - start


def side_by_side(ours, peer, runs):
    """Alternates the two batches runs times; the median ratio peer / ours and the medians."""
    ratios, ours_s, peer_s = [], [], []
    for _ in range(runs):
        a = run_batch(*ours)
        b = run_batch(*peer)
        ours_s.append(a)
        peer_s.append(b)
        ratios.append(b / a)
    return statistics.median(ratios), statistics.median(ours_s), statistics.median(peer_s)


def units(contfrac, bound):
    out = subprocess.run([contfrac, "pell", f"2..{bound}", "--json"], capture_output=True,
                         text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        o = json.loads(line)
        if o["solutions"]:
            table[int(o["n"])] = (int(o["solutions"][0]["x"]), int(o["solutions"][0]["y"]))
    return table


def our_classes(path, primitive_only, k=None):
    """The classes of contfrac's lines "  rac N :    x1   y1   x2   y2", or "pas de solution",
    by (N, K); K is given, or named on each line as in "  rac N   K=2 :    3   1"."""
    answers = {}
    for line in Path(path).read_text().splitlines():
        head, _, rest = line.partition(":")
        fields = head.split()
        named = len(fields) == 3 and fields[2].startswith("K=")
        if len(fields) != (3 if k is None else 2) or fields[0] != "rac" or (k is None) != named:
            raise SystemExit(f"contfrac: a line out of its layout: {line!r}")
        values = [] if rest.strip() == "pas de solution" else [int(v) for v in rest.split()]
        classes = set(zip(values[0::2], values[1::2]))
        if primitive_only:
            classes = {c for c in classes if math.gcd(*c) == 1}
        answers[(int(fields[1]), int(fields[2][2:]) if named else k)] = classes
    return answers


def peer_classes(path, pattern, unit_table, k=None):
    """The classes of the peer's lines "N solutions", or "N K solutions" when k is None."""
    answers = {}
    for line in Path(path).read_text().splitlines():
        if k is None:
            n_text, k_text, rest = line.split(" ", 2)
        else:
            n_text, rest = line.split(" ", 1)
            k_text = k
        n = int(n_text)
        answers[(n, int(k_text))] = {canonical((int(x), int(y)), unit_table[n], n)
                                     for x, y in pattern.findall(rest)}
    return answers


def compare(ours, peer):
    for key in sorted(set(ours) | set(peer)):
        if ours.get(key) != peer.get(key):
            return (f"no (N={key[0]}, K={key[1]}: {sorted(ours.get(key, []))} vs "
                    f"{sorted(peer.get(key, []))})")
    return None


def report(name, work, ours_s, peer_s, ratio, verdict):
    print(f"{name:6} {work:64} contfrac {ours_s:8.3f} s  peer {peer_s:8.3f} s  "
          f"ratio {ratio:7.1f}x  agree: {verdict}")
    return not verdict.startswith("no")


def row(name, contfrac, bound, limit, runs, workdir, peer_command, pattern, primitive_only):
    """One process per K on each side."""
    k_values = ks(limit)
    ours_commands = [[contfrac, "pell", f"2..{bound}", "--equals", str(k), "--jobs", "1"]
                     for k in k_values]
    ours_outputs = [workdir / f"{name}_ours_{k}.txt" for k in k_values]
    peer_commands = [peer_command(k) for k in k_values]
    peer_outputs = [workdir / f"{name}_peer_{k}.txt" for k in k_values]
    ratio, ours_s, peer_s = side_by_side((ours_commands, ours_outputs),
                                         (peer_commands, peer_outputs), runs)
    unit_table = units(contfrac, bound)
    verdict = "yes"
    for k, ours_out, peer_out in zip(k_values, ours_outputs, peer_outputs):
        why = compare(our_classes(ours_out, primitive_only, k),
                      peer_classes(peer_out, pattern, unit_table, k))
        if why:
            verdict = why
            break
    work = f"x^2 - N y^2 = K, N <= {bound}, 0 < |K| <= {limit}, {len(k_values)} processes"
    return report(name, work, ours_s, peer_s, ratio, verdict)


def one_process_row(name, contfrac, bound, limit, runs, workdir, peer_command, pattern,
                    primitive_only):
    """One process on each side for every N and K."""
    ours_output = workdir / f"{name}_ours_all.txt"
    peer_output = workdir / f"{name}_peer_all.txt"
    ours = ([[contfrac, "pell", f"2..{bound}", "--equals", f"-{limit}..{limit}", "--jobs", "1"]],
            [ours_output])
    ratio, ours_s, peer_s = side_by_side(ours, ([peer_command], [peer_output]), runs)
    mine = our_classes(ours_output, primitive_only)
    theirs = peer_classes(peer_output, pattern, units(contfrac, bound))
    # Both in the order asked: N, then K ascending.
    expected = [(n, k) for n in range(2, bound + 1) if math.isqrt(n) ** 2 != n
                for k in ks(limit)]
    verdict = compare(mine, theirs) or "yes"
    if list(mine) != expected or list(theirs) != expected:
        verdict = "no (the answers are not in the order of N, then K)"
    work = f"x^2 - N y^2 = K, N <= {bound}, 0 < |K| <= {limit}, one process"
    return report(name, work, ours_s, peer_s, ratio, verdict)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--contfrac", default=str(ROOT / "build/default/command/contfrac"))
    parser.add_argument("--smoke", action="store_true", help="small bounds, one run")
    parser.add_argument("--runs", type=int, default=None, help="pairs of runs (default 5)")
    parser.add_argument("--only", choices=("gp", "sympy"), default=None)
    args = parser.parse_args()
    runs = args.runs or (1 if args.smoke else 5)
    limit = 2 if args.smoke else 20
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        workdir = Path(tmp)
        if args.only in (None, "gp"):
            gp = shutil.which("gp")
            if gp is None:
                print("gp     not installed: left out")
            else:
                bound = 200 if args.smoke else 2000
                script = workdir / "qfbsolve_all.gp"
                script.write_text(
                    f"for(N=2,{bound},if(!issquare(N),for(K=-{limit},{limit},if(K,"
                    f"print(N,\" \",K,\" \",qfbsolve(Qfb(1,0,-N),K,1))))));quit\n")
                gp_all = [gp, "-q", "-f", "--default", "parisizemax=1G", str(script)]
                ok &= one_process_row("gp", args.contfrac, bound, limit, runs, workdir, gp_all,
                                      PAIR, True)

                def gp_command(k, bound=bound):
                    script = workdir / f"qfbsolve_{k}.gp"
                    script.write_text(
                        f"for(N=2,{bound},if(!issquare(N),"
                        f"print(N,\" \",qfbsolve(Qfb(1,0,-N),{k},1))));quit\n")
                    return [gp, "-q", "-f", "--default", "parisizemax=1G", str(script)]

                ok &= row("gp", args.contfrac, bound, limit, runs, workdir, gp_command, PAIR, True)
        if args.only in (None, "sympy"):
            has_sympy = Path(SYMPY_PYTHON).exists() and subprocess.run(
                [SYMPY_PYTHON, "-c", "import sympy"], capture_output=True).returncode == 0
            if not has_sympy:
                print("sympy  not installed: left out")
            else:
                bound = 40 if args.smoke else 300

                def sympy_command(k, bound=bound):
                    return [SYMPY_PYTHON, "-c", SYMPY_SCRIPT, str(k), str(bound)]

                ok &= row("sympy", args.contfrac, bound, limit, runs, workdir, sympy_command,
                          PAIR_TUPLE, False)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
