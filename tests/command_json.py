"""The contfrac command's JSON Lines, read back by Python's json module and by jq: every
integer whole at any size, and the facts it states true of the numbers."""

import json
import subprocess
import sys

command = sys.argv[1]


def lines(*args):
    out = subprocess.run([command, *args, "--json"], check=True, capture_output=True, text=True)
    return [json.loads(line) for line in out.stdout.splitlines()]


def whole(v):
    # Integers beyond 2^53 come as decimal strings, so no parser rounds them.
    assert isinstance(v, int) or (isinstance(v, str) and abs(int(v)) > 2**53), v
    return int(v)


failures = 0


def check(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAILED:", what)


for answer in lines("pell", "2..300", "991", "1000000000000000000000000000001", "--negative"):
    n = whole(answer["n"])
    for s in answer["solutions"]:
        x, y = whole(s["x"]), whole(s["y"])
        check(x * x - n * y * y == 1, f"pell {n}: {x}, {y}")
    for s in answer["negative"]:
        x, y = whole(s["x"]), whole(s["y"])
        check(x * x - n * y * y == -1, f"pell --negative {n}: {x}, {y}")
    check((answer["negative"] != []) == (answer["period"] % 2 == 1), f"negative of {n}")

for answer in lines("sqrt", "2..200", "1000000000000000000000000000002"):
    n, root = whole(answer["n"]), whole(answer["root"])
    check(root * root <= n < (root + 1) ** 2, f"root of {n}")
    check(len(answer["terms"]) == answer["period"], f"period of {n}")
    if answer["period"]:
        check(whole(answer["terms"][-1]) == 2 * root, f"last term of {n}")

for answer in lines("real", "pi", "--terms", "200") + lines("rational", "-123456789/1000000007"):
    h1, k1 = 1, 0
    h2, k2 = 0, 1
    for (h, k), a in zip(answer["convergents"], answer["terms"]):
        a, h, k = whole(a), whole(h), whole(k)
        check(h == a * h1 + h2 and k == a * k1 + k2, f"{answer['input']} convergent {h}/{k}")
        h1, h2, k1, k2 = h, h1, k, k1

# A quadratic irrational's value and period: the terms of (p + b sqrt d) / q found again from
# 3000 digits of the number itself, the period repeated.
from decimal import Decimal, getcontext, ROUND_FLOOR

getcontext().prec = 3000
for expression in ("sqrt(7)", "(1+2*sqrt(3))/5", "(-5+sqrt(17))/4", "phi", "-sqrt(2^106+1)/3",
                   "(7-3*sqrt(13))/-11", "1/(1+sqrt(2))"):
    (answer,) = lines("real", expression)
    v = answer["value"]
    p, b, d, q = whole(v["p"]), whole(v["b"]), whole(v["d"]), whole(v["q"])
    check(q > 0 and d > 1 and b != 0, f"{expression}: canonical {v}")
    x = (Decimal(p) + Decimal(b) * Decimal(d).sqrt()) / Decimal(q)
    terms = [whole(a) for a in answer["preperiod"]]
    period = [whole(a) for a in answer["period"]]
    while len(terms) < 40:
        terms += period
    for i, a in enumerate(terms[:40]):
        floor = int(x.to_integral_value(rounding=ROUND_FLOOR))
        check(floor == a, f"{expression}: term {i} is {a}, the number says {floor}")
        x = 1 / (x - floor)

# jq reads the big numbers whole too: they are strings.
out = subprocess.run([command, "pell", "991", "--json"], check=True, capture_output=True,
                     text=True)
x = subprocess.run(["jq", "-r", ".solutions[0].x"], input=out.stdout, check=True,
                   capture_output=True, text=True).stdout.strip()
check(x == "379516400906811930638014896080", f"jq read {x}")

print("json:", "all checks passed" if failures == 0 else f"{failures} checks failed")
sys.exit(1 if failures else 0)
