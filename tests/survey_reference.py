"""contfrac survey against a reference of its own in exact integers: for 2..10^5 every
histogram entry, the counts, the eligible counts and the records of T and of R; and at the
kernel's edge, n just below 2^62, the same for a few n of short period, with SymPy's factors.
Given the bare recurrence of bench/ (code of its own), also 2..10^6: the radicands, the sum of
T and the odd periods beside it, and the eligible n beside a sieve.

Each n is walked over its whole period, P and Q as integers, its convergents p/q alongside:
the unit is x + y sqrt n = p_{T-1} + q_{T-1} sqrt n, R = ln of it, in Python's decimal.

Usage: survey_reference.py CONTFRAC [YARDSTICK]
"""

import json
import math
import subprocess
import sys
from decimal import ROUND_HALF_EVEN, Decimal, localcontext

import sympy

command = sys.argv[1]
failures = 0


def check(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAILED:", what)


def walk(n):
    """T and the unit (x, y) of sqrt(n) over its whole period."""
    a0 = a = math.isqrt(n)
    p, q, p_before, q_before = a0, 1, 1, 0
    big_p, big_q, t = 0, 1, 0
    while True:
        big_p = a * big_q - big_p
        big_q = (n - big_p * big_p) // big_q
        a = (a0 + big_p) // big_q
        t += 1
        if big_q == 1:
            return t, p, q
        p, p_before = a * p + p_before, p
        q, q_before = a * q + q_before, q


def regulator(x, y, n, digits=60):
    with localcontext() as c:
        c.prec = digits
        return (Decimal(x) + Decimal(y) * Decimal(n).sqrt()).ln()


def written(r):
    """R to 15 significant digits, rounded to nearest, as the summary writes it."""
    before = len(str(int(r))) if r >= 1 else 0
    rounded = r.quantize(Decimal(1).scaleb(before - 15), rounding=ROUND_HALF_EVEN)
    if before > 0 and len(str(int(rounded))) > before:  # up to a power of ten
        before += 1
        rounded = r.quantize(Decimal(1).scaleb(before - 15), rounding=ROUND_HALF_EVEN)
    # Far from a tie at digit 15, or the rounding above would be unsure.
    check(abs(abs(r - rounded) - Decimal(1).scaleb(before - 15) / 2) > Decimal(10) ** (before - 40),
          f"regulator {r} near a tie")
    return format(rounded, "f")


def eligible(factors):
    return all(e == 1 and p % 4 != 3 for p, e in factors.items())


def reference(ns, factors_of):
    """The summary of the non-squares among ns (increasing), as the command writes it."""
    counts = dict(radicands=0, period_sum=0, odd_periods=0, eligible=0, eligible_odd=0)
    histogram, period_records, regulator_records = {}, [], []
    best = None  # (float R, x, y, n) of the greatest R so far
    for n in ns:
        if math.isqrt(n) ** 2 == n:
            continue
        t, x, y = walk(n)
        counts["radicands"] += 1
        counts["period_sum"] += t
        counts["odd_periods"] += t % 2
        if eligible(factors_of(n)):
            counts["eligible"] += 1
            counts["eligible_odd"] += t % 2
        histogram[t] = histogram.get(t, 0) + 1
        if not period_records or t > period_records[-1][1]:
            period_records.append([n, t])
        # ln(x + y sqrt n) = ln(2x) - ln(1 + (x - y sqrt n) / (x + y sqrt n)) / ..., within
        # 1e-12 of ln(2x) once x > 10^6; smaller ones in full.
        r = math.log(2 * x) if x > 10**6 else math.log(x + y * math.sqrt(n))
        if best is not None:
            if r < best[0] - 1e-9:
                continue
            if r <= best[0] + 1e-9:
                bx, by, bn = best[1:]
                if x == bx and n * y * y == bn * by * by:
                    continue  # the same unit: a tie is no record
                if regulator(x, y, n) < regulator(bx, by, bn):
                    continue
        best = (r, x, y, n)
        regulator_records.append([n, written(regulator(x, y, n))])
    return counts, histogram, period_records, regulator_records


def summary(*args):
    done = subprocess.run([command, "survey", "--json", *args], capture_output=True, text=True,
                          check=False, timeout=600)
    check(done.returncode == 0 and done.stderr == "", f"survey {args}: {done.stderr}")
    return json.loads(done.stdout)


def whole(v):
    return int(v)


def compare(got, ns, factors_of, what):
    counts, histogram, period_records, regulator_records = reference(ns, factors_of)
    for key, value in counts.items():
        check(whole(got[key]) == value, f"{what}: {key} {got[key]}, reference {value}")
    got_histogram = {int(t): whole(c) for t, c in got["histogram"].items()}
    for t in sorted(set(histogram) | set(got_histogram)):
        check(got_histogram.get(t) == histogram.get(t),
              f"{what}: histogram T={t}: {got_histogram.get(t)}, reference {histogram.get(t)}")
    check([[whole(n), whole(t)] for n, t in got["period_records"]] == period_records,
          f"{what}: period records {got['period_records']}, reference {period_records}")
    got_regulators = [[whole(n), r] for n, r in got["regulator_records"]]
    check(got_regulators == regulator_records,
          f"{what}: regulator records {got_regulators}, reference {regulator_records}")


# Up to 10^5: the smallest prime factor of each n, by a sieve.
top = 10**5
smallest = list(range(top + 1))
for p in range(2, math.isqrt(top) + 1):
    if smallest[p] == p:
        for m in range(p * p, top + 1, p):
            if smallest[m] == m:
                smallest[m] = p


def sieved_factors(n):
    factors = {}
    while n > 1:
        p = smallest[n]
        factors[p] = factors.get(p, 0) + 1
        n //= p
    return factors


got = summary(f"2..{top}")
check(got["ranges"] == [[2, top]], f"ranges {got['ranges']}")
compare(got, range(2, top + 1), sieved_factors, f"2..{top}")

# The edge: ranges ending at 2^62 - 1 are served; beside 2^62 and (2^31 - 1)^2 the periods are
# short.  Integers beyond 2^53 come as strings.
edge = 2**62
m = 2**31 - 1
for first, last in [(edge - 2, edge - 1), (edge - 8, edge - 8), (edge - 16, edge - 16),
                    (m * m - 1, m * m + 2)]:
    got = summary(f"{first}..{last}")
    check(got["ranges"] == [[str(first), str(last)]], f"ranges {got['ranges']}")
    compare(got, range(first, last + 1), sympy.factorint, f"{first}..{last}")

# An empty YARDSTICK (a build without bench/) is none.
yardstick = sys.argv[2] if len(sys.argv) > 2 else ""
if yardstick:
    wide = 10**6
    got = summary(f"2..{wide}")
    done = subprocess.run([yardstick, "2", str(wide), "2"], capture_output=True, text=True,
                          check=False, timeout=600)
    words = done.stdout.split()
    bare = {words[i]: int(words[i + 1]) for i in range(len(words) - 1)
            if words[i] in ("radicands", "period_sum", "odd_periods")}
    check(len(bare) == 3, f"the bare recurrence printed {done.stdout!r} {done.stderr!r}")
    for key, value in bare.items():
        check(whole(got[key]) == value, f"2..{wide}: {key} {got[key]}, the bare recurrence {value}")
    # Eligible: no square factor and no prime factor = 3 (mod 4).
    ok = bytearray([1]) * (wide + 1)
    for p in range(2, wide + 1):
        if p * p > wide and p % 4 != 3:
            continue
        if all(p % d for d in range(2, math.isqrt(p) + 1)):
            for m in range(p * p, wide + 1, p * p):
                ok[m] = 0
            if p % 4 == 3:
                for m in range(p, wide + 1, p):
                    ok[m] = 0
    eligible = sum(ok[2:])
    check(whole(got["eligible"]) == eligible, f"2..{wide}: eligible {got['eligible']}, sieve {eligible}")

if failures:
    print(f"{failures} failures")
    sys.exit(1)
print("survey checked against the reference: 2..10^5 and the edge at 2^62"
      + (", 2..10^6 beside the bare recurrence" if yardstick else ""))
