#!/usr/bin/env python3
"""contfrac diophantine against the examples of SymPy's own documentation for diophantine,
diop_quadratic, diop_DN and diop_solve, compared as sets: a finite answer of SymPy equals
contfrac's list; the members of SymPy's families in the box |x|, |y| <= 60 are among
contfrac's solutions there, which are exactly those a brute force finds.  Status 77 (skipped)
without SymPy.

Usage: diophantine_sympy.py CONTFRAC
"""

import json
import subprocess
import sys

BOX = 60
EXAMPLES = [
    "x**2 - y**2",
    "x**2 + 3*x*y + 4*x",
    "x**2 + y**2 - 5",
    "x**2 + y**2 + 2*x + 2*y + 2",
    "x**2 - 13*y**2 + 4",
    "x**2 - 986*y**2 - 1",
    "2*x + 3*y - 5",
]


def main():
    try:
        import sympy
        from sympy.solvers.diophantine.diophantine import diophantine
    except ImportError:
        print("SymPy is not installed: skipped")
        return 77
    contfrac = sys.argv[1]
    x, y = sympy.symbols("x y", integer=True)
    problems = []
    for text in EXAMPLES:
        expr = sympy.sympify(text, locals={"x": x, "y": y})
        written = str(expr).replace("**", "^").replace("*", "") + " = 0"
        out = subprocess.run([contfrac, "diophantine", written, "--within", str(BOX), "--json"],
                             capture_output=True, text=True, check=False, timeout=120)
        if out.returncode != 0:
            problems.append(f"{text}: status {out.returncode}: {out.stderr.strip()}")
            continue
        answer = json.loads(out.stdout)
        ours = {tuple(int(v) for v in p) for p in answer["solutions"]}
        poly = sympy.Poly(expr, x, y)
        brute = {(i, j) for i in range(-BOX, BOX + 1) for j in range(-BOX, BOX + 1)
                 if poly.eval((i, j)) == 0}
        if ours != brute:
            problems.append(f"{text}: in the box {sorted(ours ^ brute)[:6]} differ")
        theirs = diophantine(expr, syms=(x, y))
        finite = all(not sympy.sympify(v).free_symbols for s in theirs for v in s)
        if finite:
            listed = {tuple(int(v) for v in p) for p in answer["points"]}
            if answer["families"] or answer["recurrences"] or listed != set(theirs):
                problems.append(f"{text}: SymPy {sorted(theirs)}, contfrac {sorted(listed)}")
            continue
        for s in theirs:
            free = sorted(set().union(*(sympy.sympify(v).free_symbols for v in s)), key=str)
            if len(free) != 1:
                continue
            for t in range(-200, 201):
                point = [sympy.sympify(v).subs(free[0], t) for v in s]
                if not all(v.is_integer for v in point):
                    continue
                p = (int(point[0]), int(point[1]))
                if max(map(abs, p)) <= BOX and p not in ours:
                    problems.append(f"{text}: SymPy's {p} missing")
    for p in problems:
        print(p)
    print(f"{len(EXAMPLES)} of SymPy's examples compared, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
