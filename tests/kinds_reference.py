"""The nearest and backward continued fractions of the contfrac command against an exact
reference written here with Python's integers alone, never the command's engine.

nearest:  a = floor(x + 1/2), x' = 1/(x - a), so x - a in [-1/2, 1/2) (a tie takes the larger
          integer); x = a0 + 1/(a1 + 1/(a2 + ...)), |a_i| >= 2 for i >= 1.
backward: a = ceil(x), x' = 1/(a - x); x = a0 - 1/(a1 - 1/(a2 - ...)), a_i >= 2 for i >= 1.
Both end when x is an integer."""

import json
import random
import subprocess
import sys
from math import isqrt

command = sys.argv[1]
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # fractions of tens of thousands of digits, written whole
KINDS = ("nearest", "backward")
EVERY_KIND = ("regular",) + KINDS  # regular as before, now also asked by name

failures = 0


def check(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAILED:", what if len(what) < 600 else what[:600] + " ...", flush=True)
    return condition


def run(*args, stdin=None):
    try:
        return subprocess.run([command, *args], input=stdin, capture_output=True, text=True,
                              timeout=600)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, "no end within 600 s", "", "")


def section(function):
    # Each behaviour on its own: a missing feature fails its own checks, not the rest.
    try:
        function()
    except Exception as e:  # noqa: BLE001 - reported as a failure of this section
        check(False, f"{function.__name__}: {type(e).__name__}: {e}")
    return function


def first_difference(expected, got):
    for i, (a, b) in enumerate(zip(expected, got)):
        if a != b:
            return f"first difference at {i}: expected {expected[max(0, i - 20):i + 40]!r}, " \
                   f"got {got[max(0, i - 20):i + 40]!r}"
    return f"lengths {len(expected)} and {len(got)}"


# ---- the reference ---------------------------------------------------------------------

def rational_term(kind, p, q):
    """The term of p/q (q > 0) in its kind."""
    if kind == "nearest":
        return (2 * p + q) // (2 * q)  # floor(p/q + 1/2)
    if kind == "backward":
        return -((-p) // q)  # ceil(p/q)
    return p // q


def rational_terms(kind, p, q):
    """The whole expansion of p/q, q > 0."""
    terms = []
    while True:
        a = rational_term(kind, p, q)
        terms.append(a)
        r = p - a * q  # x - a = r/q
        if r == 0:
            return terms
        if kind == "backward":
            p, q = q, -r  # 1/(a - x) = q/(-r), and -r > 0 as a = ceil(x)
        elif r > 0:
            p, q = q, r
        else:
            p, q = -q, -r


def floor_quadratic(a, m, b):
    """floor((a + sqrt(m))/b) for a non-square m > 0 and b != 0: the integers k with
    k*b <= a + sqrt(m) are those with k*b <= a + isqrt(m), sqrt(m) being irrational."""
    s = isqrt(m)
    if b > 0:
        return (a + s) // b
    return (-a - s - 1) // (-b)  # floor(-a - sqrt(m)) = -a - s - 1


def quadratic_term(kind, p, d, q):
    """The term of x = (p + sqrt(d))/q."""
    if kind == "nearest":
        return floor_quadratic(2 * p + q, 4 * d, 2 * q)  # floor(x + 1/2)
    if kind == "backward":
        return floor_quadratic(p, d, q) + 1  # ceil(x), x irrational
    return floor_quadratic(p, d, q)


def quadratic_expansion(kind, p, d, q):
    """Preperiod and period of (p + sqrt(d))/q, d not a square: the complete quotients stay
    of the form (P + sqrt(d))/Q with Q | d - P^2, so they are finitely many; the terms from
    step i on determine x_i, so the first repeated state gives the shortest preperiod and
    the shortest period."""
    if (d - p * p) % q:
        p, d, q = p * abs(q), d * q * q, q * abs(q)
    seen, terms = {}, []
    while (p, q) not in seen:
        seen[(p, q)] = len(terms)
        a = quadratic_term(kind, p, d, q)
        terms.append(a)
        # x - a = (sqrt(d) - P')/Q with P' = aQ - P, and 1/(x - a) = (P' + sqrt(d))/Q' with
        # Q' = (d - P'^2)/Q, an integer since d - P'^2 = d - P^2 (mod Q).
        p = a * q - p
        q = (d - p * p) // q
        if kind == "backward":
            q = -q  # 1/(a - x) = -1/(x - a)
    start = seen[(p, q)]
    return terms[:start], terms[start:]


def convergents(kind, terms):
    """p_i/q_i with q_i > 0: p_i = a_i p_{i-1} + p_{i-2} (nearest) or - p_{i-2} (backward)."""
    if kind == "backward":
        (p1, q1), (p2, q2), sign = (1, 0), (0, -1), -1
    else:
        (p1, q1), (p2, q2), sign = (1, 0), (0, 1), 1
    out = []
    for a in terms:
        p, q = a * p1 + sign * p2, a * q1 + sign * q2
        out.append((p, q) if q > 0 else (-p, -q))
        p1, q1, p2, q2 = p, q, p1, q1
    return out


def written(preperiod, period):
    return [str(a) for a in preperiod] + (["(", *map(str, period), ")"] if period else [])


def fraction_text(p, q):
    return str(p) if q == 1 else f"{p}/{q}"


# The reference on the worked examples: sqrt(7) and 7/3 by hand, sqrt(7)'s regular expansion.
assert quadratic_expansion("nearest", 0, 7, 1) == ([3], [-3, 6])
assert quadratic_expansion("backward", 0, 7, 1) == ([3], [3, 6])
assert quadratic_expansion("regular", 0, 7, 1) == ([2], [1, 1, 1, 4])
assert quadratic_expansion("regular", 1, 12, 5) == ([0, 1], [8, 3, 34, 3])
# (2 + sqrt(2))/2 = 1.707...: ceil 2, then 1/(2 - x) = 2 + sqrt(2), ceil 4, then 1/(4 - (2 +
# sqrt(2))) = x again: purely periodic.
assert quadratic_expansion("backward", 2, 2, 2) == ([], [2, 4])
# -(1 + sqrt(2)) = -2.414...: nearest -2, then 1/(x + 2) = 1/(1 - sqrt(2)) = x again.
assert quadratic_expansion("nearest", 1, 2, -1) == ([], [-2])
assert rational_terms("backward", 7, 3) == [3, 2, 2]
assert rational_terms("nearest", 5, 2) == [3, -2] and rational_terms("nearest", -5, 2) == [-2, -2]
assert convergents("backward", [3, 2, 2])[-1] == (7, 3)
assert convergents("nearest", [3, -2])[-1] == (5, 2)


# ---- 1. sqrt(N) for every N up to 3000 -------------------------------------------------

def sqrt_line(kind, n):
    r = isqrt(n)
    if r * r == n:
        return f"rac {n:>2} : {r}"
    pre, per = quadratic_expansion(kind, 0, n, 1)
    return (f"rac {n:>2} : " + "".join(f"{a}, " for a in pre) + "( " +
            "".join(f"{a} " for a in per) + f")  T={len(per)}")


def json_whole(v):
    # Integers beyond 2^53 in magnitude come as decimal strings, so that no parser rounds them.
    if isinstance(v, dict):
        return {k: json_whole(x) for k, x in v.items()}
    if isinstance(v, list):
        return [json_whole(x) for x in v]
    return str(v) if isinstance(v, int) and abs(v) > 2**53 else v


rng_roots = random.Random(5)


@section
def square_roots():
    for kind in EVERY_KIND:
        got = run("sqrt", "2..3000", "--kind", kind)
        if not check(got.returncode == 0, f"sqrt 2..3000 --kind {kind}: status {got.returncode}, "
                                          f"{got.stderr.strip()}"):
            continue
        lines = got.stdout.splitlines()
        check(len(lines) == 2999, f"sqrt 2..3000 --kind {kind}: {len(lines)} lines")
        bad = 0
        for n, line in zip(range(2, 3001), lines):
            expected = sqrt_line(kind, n)
            if line != expected:
                bad += 1
                if bad <= 5:
                    check(False, f"sqrt {n} --kind {kind}: expected {expected!r}, got {line!r}")
        check(bad <= 5, f"sqrt 2..3000 --kind {kind}: {bad} lines differ in all")
    # Large radicands: m^2 + k and m^2 - k sit next to a tie of the rounding for large m;
    # the backward periods of m^2 + k (k > 0) hold about 2m terms and are left out.
    m = 10**15
    wide = [m * m - 1, m * m - 2, (10**20)**2 - 1] + [rng_roots.randint(10**6, 10**9)
                                                      for _ in range(6)]
    for kind, radicands in (("nearest", wide + [m * m + 1, m * m + 2, m * m + m, (10**20)**2 + 2]),
                            ("backward", wide)):
        got = run("sqrt", *map(str, radicands), "--kind", kind)
        expected = "".join(sqrt_line(kind, n) + "\n" for n in radicands)
        check(got.returncode == 0 and got.stdout == expected,
              f"sqrt {' '.join(map(str, radicands))} --kind {kind}: status {got.returncode}, "
              f"{got.stderr.strip()}, {first_difference(expected, got.stdout)}")
        for n in (2, 7, 13, 94, 2999, (10**20)**2 - 1):
            got = run("sqrt", str(n), "--kind", kind, "--json")
            pre, per = quadratic_expansion(kind, 0, n, 1)
            expected = {"n": n, "kind": kind, "root": isqrt(n), "preperiod": pre, "terms": per,
                        "period": len(per)}
            check(got.returncode == 0 and json.loads(got.stdout) == json_whole(expected),
                  f"sqrt {n} --kind {kind} --json: expected {json_whole(expected)}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")


# ---- 2. fractions -----------------------------------------------------------------------

def from_regular(terms):
    p, q, p1, q1 = terms[0], 1, 1, 0
    for a in terms[1:]:
        p, q, p1, q1 = a * p + p1, a * q + q1, p, q
    return p, q


rng = random.Random(20270102)
# Ties and edges: x - a = 1/2 at the first step and later, integers, signs.
edges = [(5, 2), (-5, 2), (1, 2), (-1, 2), (3, 2), (-3, 2), (0, 1), (7, 1), (-7, 1), (1, 3),
         (-1, 3), (17, 5), (-17, 5), (2, 5), (-2, 5), (7, 3), (-7, 3), (355, 113), (1, 1000000),
         (-1000001, 1000000), (10**20 + 1, 2)]


def random_fractions(count, largest):
    out = []
    for _ in range(count):
        terms = [rng.randint(-largest, largest)] + [rng.randint(1, largest)
                                                   for _ in range(rng.randint(1, 12))]
        out.append(from_regular(terms))
    return out


large = random_fractions(300, 10**6)  # terms up to 10^6: nearest only, their backward runs are long
small = random_fractions(300, 40)
# Long fractions: 3000 terms, where a quadratic Euclid would show; for backward small terms.
long_terms = [from_regular([rng.randint(-10**6, 10**6)] +
                          [rng.randint(1, 10**6) for _ in range(3000)]),
              from_regular([rng.randint(-9, 9)] + [rng.randint(1, 3) for _ in range(3000)])]
# For backward a regular term t at an odd place becomes t - 1 twos: a few terms near 10^6.
long_runs = [from_regular(t) for t in ([0, 10**6], [-3, 999999, 5, 10**6 - 7], [2, 1, 999983, 2],
                                       [1, 3, 4, 1, 500000, 2, 3])]


@section
def fractions():
    for kind, cases in (("regular", edges + small + large + long_terms),
                        ("nearest", edges + small + large + long_terms),
                        ("backward", edges + small + long_runs + long_terms[1:])):
        got = run("rational", "-", "--kind", kind, "--only-terms",
                  stdin="".join(f"{p}/{q}\n" for p, q in cases))
        if not check(got.returncode == 0, f"rational - --kind {kind}: status {got.returncode}, "
                                          f"{got.stderr.strip()}"):
            continue
        lines = got.stdout.split("\n")
        check(len(lines) == len(cases) + 1 and lines[-1] == "",
              f"rational - --kind {kind}: {len(lines) - 1} lines for {len(cases)} fractions")
        bad = 0
        for (p, q), line in zip(cases, lines):
            expected = "".join(f"{a} " for a in rational_terms(kind, p, q))
            if line != expected:
                bad += 1
                if bad <= 5:
                    check(False, f"rational {p}/{q} --kind {kind} --only-terms: "
                                 f"{first_difference(expected, line)}")
        check(bad <= 5, f"rational - --kind {kind}: {bad} fractions differ in all")
    # The operands' way, one line each.
    for kind in KINDS:
        got = run("rational", "5/2", "-5/2", "1/2", "--kind", kind, "--only-terms")
        expected = "".join("".join(f"{a} " for a in rational_terms(kind, p, 2)) + "\n"
                           for p in (5, -5, 1))
        check(got.returncode == 0 and got.stdout == expected,
              f"rational 5/2 -5/2 1/2 --kind {kind}: expected {expected!r}, got {got.stdout!r}")


# ---- 3. certified reals ----------------------------------------------------------------

def pi_bounds(bits):
    """Integers lo, hi with lo <= pi*2^bits <= hi, by Machin's pi = 16 atan(1/5) - 4 atan(1/239)."""
    def atan_inverse(x):
        # floor(floor(u/v)/w) = floor(u/(vw)): each term is the exact floor of
        # 2^bits/((2k+1) x^(2k+1)), off by less than 1; the alternating tail after the last
        # non-zero term is smaller than 1.
        power, total, k, count = (1 << bits) // x, 0, 0, 0
        while power:
            t = power // (2 * k + 1)
            total += -t if k % 2 else t
            count += 1
            power //= x * x
            k += 1
        return total, count + 1
    a, ea = atan_inverse(5)
    b, eb = atan_inverse(239)
    centre, error = 16 * a - 4 * b, 16 * ea + 4 * eb
    return centre - error, centre + error


def e_bounds(bits):
    """e*2^bits between sum floor(2^bits/k!) and that plus the terms' count and 2 (the tail
    after a term below 1 is below 2)."""
    t, total, k = 1 << bits, 0, 0
    while t:
        total += t
        k += 1
        t //= k
    return total, total + k + 2


def log2_bounds(bits):
    """log 2 = 2 atanh(1/3) = 2 sum 1/((2k+1) 3^(2k+1)), every term positive; each floored
    term is off by less than 1 and the tail after the last non-zero one is below 9/8."""
    power, total, count, k = (1 << bits) // 3, 0, 0, 0
    while power:
        total += power // (2 * k + 1)
        count += 1
        power //= 9
        k += 1
    return 2 * total, 2 * (total + count + 2)


def common_prefix(kind, lo, hi, bits, wanted):
    """The terms shared by lo/2^bits and hi/2^bits: the numbers whose expansion starts with
    given terms form an interval, so every number between the ends has them too."""
    out = []
    p1, q1, p2, q2 = lo, 1 << bits, hi, 1 << bits
    while len(out) < wanted:
        a1, a2 = rational_term(kind, p1, q1), rational_term(kind, p2, q2)
        if a1 != a2:
            break
        out.append(a1)
        r1, r2 = p1 - a1 * q1, p2 - a1 * q2
        if r1 == 0 or r2 == 0:
            break
        if kind == "backward":
            p1, q1, p2, q2 = q1, -r1, q2, -r2
        else:
            p1, q1 = (q1, r1) if r1 > 0 else (-q1, -r1)
            p2, q2 = (q2, r2) if r2 > 0 else (-q2, -r2)
    return out


REAL_TERMS = 10000

# The bounds themselves, on the known regular expansions of pi and e.
assert common_prefix("regular", *pi_bounds(200), 200, 6) == [3, 7, 15, 1, 292, 1]
assert common_prefix("regular", *e_bounds(200), 200, 9) == [2, 1, 2, 1, 1, 4, 1, 1, 6]
assert common_prefix("regular", *log2_bounds(200), 200, 6) == [0, 1, 2, 3, 1, 6]


@section
def certified_reals():
    def minus_pi(bits):
        lo, hi = pi_bounds(bits)
        return -hi, -lo
    for name, bounds in (("pi", pi_bounds), ("e", e_bounds), ("log(2)", log2_bounds),
                         ("-pi", minus_pi)):
        for kind in EVERY_KIND:
            bits = 40000
            while True:
                lo, hi = bounds(bits)
                expected = common_prefix(kind, lo, hi, bits, REAL_TERMS)
                if len(expected) == REAL_TERMS:
                    break
                bits *= 2
            got = run("real", name, "--kind", kind, "--terms", str(REAL_TERMS), "--only-terms")
            text = "".join(f"{a} " for a in expected) + "\n"
            check(got.returncode == 0 and got.stdout == text,
                  f"real {name} --kind {kind} --terms {REAL_TERMS} --only-terms: status "
                  f"{got.returncode}, {got.stderr.strip()[:200]}, "
                  f"{first_difference(text, got.stdout)}")


@section
def exact_reals():
    # Values real finds exactly: a quadratic irrational's terms run on through its period, a
    # rational's end.
    for text, (p, d, q) in (("sqrt(7)", (0, 7, 1)), ("(1+sqrt(5))/2", (1, 5, 2)),
                            ("(1+2*sqrt(3))/5", (1, 12, 5)), ("(-5+sqrt(17))/4", (-5, 17, 4))):
        for kind in KINDS:
            pre, per = quadratic_expansion(kind, p, d, q)
            terms = (pre + per * 60)[:60]
            got = run("real", text, "--kind", kind, "--terms", "60", "--only-terms")
            expected = "".join(f"{a} " for a in terms) + "\n"
            check(got.returncode == 0 and got.stdout == expected,
                  f"real {text} --kind {kind} --terms 60 --only-terms: expected {expected!r}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")
    # A quadratic irrational read whole, in the sqrt layout after its text: the shortest
    # preperiod (empty for a purely periodic one) and period, for random (p + b sqrt(d))/q.
    rng_quadratic = random.Random(11)
    # (p, b, d, q): the first and third worked above, all purely periodic in one kind.
    worked = [(2, 1, 2, 2), (3, 1, 5, 4), (1, 1, 2, -1), (3, 1, 7, -2)]
    for p, b, d, q in worked + [(rng_quadratic.randint(-60, 60), rng_quadratic.randint(1, 5),
                                 rng_quadratic.choice([2, 3, 5, 6, 7, 10, 11, 13, 14, 15, 17, 19,
                                                       21, 22, 23, 29, 31]),
                                 rng_quadratic.choice([-1, 1]) * rng_quadratic.randint(1, 40))
                                for _ in range(40)]:
        text = f"({p}+{b}*sqrt({d}))/({q})"
        for kind in KINDS:
            pre, per = quadratic_expansion(kind, p, b * b * d, q)
            expected = (f"{text} : " + "".join(f"{a}, " for a in pre) + "( " +
                        "".join(f"{a} " for a in per) + f")  T={len(per)}\n")
            got = run("real", text, "--kind", kind)
            check(got.returncode == 0 and got.stdout == expected,
                  f"real {text} --kind {kind}: expected {expected!r}, got {got.stdout!r} "
                  f"{got.stderr.strip()}")
            got = run("real", text, "--kind", kind, "--json")
            answer = json.loads(got.stdout) if got.returncode == 0 else {}
            check({k: answer.get(k) for k in ("kind", "preperiod", "period")} ==
                  {"kind": kind, "preperiod": pre, "period": per},
                  f"real {text} --kind {kind} --json: preperiod {pre}, period {per}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")
    for text, (p, q) in (("-5/2", (-5, 2)), ("355/113", (355, 113)), ("3.14159", (314159, 100000))):
        for kind in KINDS:
            got = run("real", text, "--kind", kind, "--only-terms")
            expected = "".join(f"{a} " for a in rational_terms(kind, p, q)) + "\n"
            check(got.returncode == 0 and got.stdout == expected,
                  f"real {text} --kind {kind} --only-terms: expected {expected!r}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")


def cbrt2_bounds(bits):
    """floor(2^(1/3) 2^bits) and one more, by Newton's iteration on integers."""
    n = 2 << (3 * bits)
    r = 1 << (bits + 1)  # above the root: Newton's steps then decrease to floor(cbrt(n))
    while True:
        s = (2 * r + n // (r * r)) // 3
        if s >= r:
            break
        r = s
    assert r ** 3 <= n < (r + 1) ** 3
    return r, r + 1


@section
def roots():
    # Each real root on its line: -sqrt(7) and sqrt(7); 1/2 whole; 2^(1/3) from its bounds.
    def line(terms):
        return "".join(f"{a} " for a in terms) + "\n"
    for kind in KINDS:
        sqrt7 = [quadratic_expansion(kind, 0, 7, q) for q in (-1, 1)]
        cbrt2 = common_prefix(kind, *cbrt2_bounds(8000), 8000, 1000)
        for poly, expected in (("x^2-7", "".join(line((p + r * 40)[:40]) for p, r in sqrt7)),
                               ("2*x-1", line(rational_terms(kind, 1, 2))),
                               ("x^3-2", line(cbrt2))):
            terms = "1000" if poly == "x^3-2" else "40"
            got = run("root", poly, "--kind", kind, "--terms", terms)
            check(got.returncode == 0 and got.stdout == expected,
                  f"root {poly} --kind {kind} --terms {terms}: status {got.returncode}, "
                  f"{got.stderr.strip()[:200]}, {first_difference(expected, got.stdout)}")


# ---- 4. convergents and values ---------------------------------------------------------

quadratics = [(0, 7, 1), (0, 2, 1), (0, 13, 1), (0, 94, 1), (1, 5, 2), (1, 12, 5), (-5, 17, 4),
              (3, 61, -7)]


@section
def convergents_and_values():
    rows = {
        "nearest": [quadratic_expansion("nearest", 0, 7, 1)[0] + [-3, 6] * 4,
                    rational_terms("nearest", *large[0]), rational_terms("nearest", -17, 5),
                    rational_terms("nearest", 355, 113)],
        "backward": [quadratic_expansion("backward", 0, 7, 1)[0] + [3, 6] * 4,
                     rational_terms("backward", *small[0]), rational_terms("backward", 7, 3),
                     rational_terms("backward", 355, 113)],
    }
    for kind, expansions in rows.items():
        for terms in expansions:
            got = run("convergents", "--kind", kind, "--", *map(str, terms))
            expected = "".join(f"A{i}= {p} / {q}\n"
                               for i, (p, q) in enumerate(convergents(kind, terms)))
            check(got.returncode == 0 and got.stdout == expected,
                  f"convergents --kind {kind} {' '.join(map(str, terms))}: expected {expected!r}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")
    # Periodic expansions back to their quadratic irrational, as today's value writes it from
    # the regular expansion of the same number; finite ones back to their fraction.
    for p, d, q in quadratics:
        canonical = run("value", "--", *written(*quadratic_expansion("regular", p, d, q)))
        for kind in KINDS:
            operands = written(*quadratic_expansion(kind, p, d, q))
            got = run("value", "--kind", kind, "--", *operands)
            check(canonical.returncode == 0 and got.returncode == 0 and
                  got.stdout == canonical.stdout,
                  f"value --kind {kind} {' '.join(operands)}: expected {canonical.stdout!r}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")
    finite = [(7, 3), (-17, 5), (355, 113), (-5, 2), (7, 1)] + small[:3]
    for kind, cases in (("nearest", finite + large[:3]), ("backward", finite)):
        for p, q in cases:
            terms = [str(a) for a in rational_terms(kind, p, q)]
            got = run("value", "--kind", kind, "--", *terms)
            check(got.returncode == 0 and got.stdout == fraction_text(p, q) + "\n",
                  f"value --kind {kind} {' '.join(terms)}: expected {fraction_text(p, q)!r}, "
                  f"got {got.stdout!r} {got.stderr.strip()}")


# ---- 5. refused input ------------------------------------------------------------------

@section
def refusals():
    for args in (["sqrt", "7"], ["rational", "7/3"], ["real", "pi"], ["root", "x^2-2"],
                 ["convergents", "3", "7"], ["value", "3", "7"]):
        got = run(*args, "--kind", "foo")
        check(got.returncode == 2 and got.stdout == "" and
              all(k in got.stderr for k in ("regular", "nearest", "backward")),
              f"{' '.join(args)} --kind foo: status {got.returncode}, {got.stderr!r}")
    for args in (["pell", "7"], ["approx", "3.14159"], ["triangular", "3"]):
        got = run(*args, "--kind", "nearest")
        check(got.returncode == 2 and got.stdout == "",
              f"{' '.join(args)} --kind nearest: status {got.returncode}, {got.stdout!r}")
    # Expansions no algorithm of the kind writes, and the place of the term at fault, by its
    # token in the text (for a pair, either of its terms): value gives its 1-based column in
    # the operands joined by spaces, convergents that column or its index a_i.
    bad = [
        ("backward", "3 1 2", [1]),
        ("backward", "3 2 0", [2]),
        ("backward", "3 -4", [1]),
        ("backward", "3 ( 2 )", None),
        ("backward", "1 ( 2 2 )", None),
        ("backward", "3 ( 1 3 )", [2]),
        ("nearest", "3 1", [1]),
        ("nearest", "3 -1 4", [1]),
        ("nearest", "3 4 0", [2]),
        ("nearest", "3 2 -3", [1, 2]),
        ("nearest", "3 -2 3", [1, 2]),
        ("nearest", "3 ( -3 2 -5 )", [3, 4]),
        ("nearest", "3 ( -3 2 )", [2, 3]),  # 2 then -3 across the period's end
        ("nearest", "3 2 ( -3 6 )", [1, 3]),  # and into the period
    ]
    for kind, text, places in bad:
        tokens = text.split()
        column = [1 + sum(len(t) + 1 for t in tokens[:i]) for i in range(len(tokens))]
        index = [sum(t not in "()" for t in tokens[:i]) for i in range(len(tokens))]
        for sub in ("value", "convergents"):
            if sub == "convergents" and "(" in text:
                continue
            got = run(sub, "--kind", kind, "--", *tokens)
            said = [f"column {column[i]}" for i in places or []]
            if sub == "convergents":
                said += [f"a_{index[i]}" for i in places or []]
            found = got.returncode == 2 and got.stdout == "" and (
                any(s in got.stderr for s in said) if places else
                "column" in got.stderr or "a_" in got.stderr)
            check(found, f"{sub} --kind {kind} {text}: status {got.returncode}, {got.stderr!r} "
                         f"(the place expected: {' or '.join(said) or 'any'})")


print("kinds_reference:", "ok" if failures == 0 else f"{failures} failures")
sys.exit(1 if failures else 0)
