"""The contfrac command's JSON Lines, read back by Python's json module and by jq: every
integer whole at any size, and the facts it states true of the numbers."""

import json
import select
import subprocess
import sys

command = sys.argv[1]


def lines(*args):
    return [json.loads(line) for line in raw(*args).splitlines()]


def raw(subcommand, *args):
    return subprocess.run([command, subcommand, "--json", *args], check=True,
                          capture_output=True, text=True).stdout


def whole(v):
    # Integers up to 2^53 in magnitude are bare numbers, every parser reads them exactly;
    # beyond that they come as decimal strings, so no parser rounds them.
    if isinstance(v, bool) or not isinstance(v, (int, str)):
        raise AssertionError(f"not an integer: {v!r}")
    if isinstance(v, int) and abs(v) > 2**53:
        raise AssertionError(f"bare number beyond 2^53: {v}")
    if isinstance(v, str) and abs(int(v)) <= 2**53:
        raise AssertionError(f"string within 2^53: {v!r}")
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

# Every integer writer at the edge of the numbers read exactly: 2^53 - 1 and 2^53 bare,
# 2^53 + 1, 2^63 and 2^64 as strings, in either sign where the writer has one.
edges = [2**53 - 1, 2**53, 2**53 + 1, 2**63, 2**64]


for v in edges:
    for answer in lines("convergents", "--", str(v), str(-v)):
        try:
            check([whole(a) for a in answer["terms"]] == [v, -v], f"convergents terms {v}")
            check([[whole(h), whole(k)] for h, k in answer["convergents"]] ==
                  [[v, 1], [v * v - 1, v]], f"convergents of {v}")
        except AssertionError as e:
            check(False, f"convergents {v}: {e}")
    for args, num, den, terms in [(["rational", f"{v}/1"], v, 1, [v]),
                                  (["rational", f"-1/{v}"], -1, v, [-1, 1, v - 1]),
                                  (["real", str(v)], None, None, [v]),
                                  (["real", f"-{v}"], None, None, [-v])]:
        for answer in lines(*args):
            try:
                if num is not None:
                    check((whole(answer["num"]), whole(answer["den"])) == (num, den),
                          f"{args} num, den")
                check([whole(a) for a in answer["terms"]] == terms, f"{args} terms")
                for h, k in answer["convergents"]:
                    whole(h), whole(k)
            except AssertionError as e:
                check(False, f"{args}: {e}")
    # sqrt(m^2 + 2) = [m; (m, 2m)], a period of two terms at the edge; the radicand itself
    # at the edge too.  pell: x^2 - (m^2 - 1) y^2 = 1 is smallest at x = m, y = 1, and
    # x^2 - (m^2 + 1) y^2 = -1 at x = m, y = 1.
    for m in (v, v - 1):
        for answer in lines("sqrt", str(m * m + 2)):
            try:
                check((whole(answer["n"]), whole(answer["root"])) == (m * m + 2, m),
                      f"sqrt {m}^2 + 2")
                check([whole(a) for a in answer["terms"]] == [m, 2 * m], f"sqrt {m}^2 + 2 terms")
            except AssertionError as e:
                check(False, f"sqrt {m}^2 + 2: {e}")
        for answer in lines("pell", str(m * m - 1), str(m * m + 1), "--negative"):
            try:
                n = whole(answer["n"])
                check(whole(answer["root"]) in (m - 1, m), f"pell root of {n}")
                first = answer["solutions"][0]
                if n == m * m - 1:
                    check((whole(first["x"]), whole(first["y"])) == (m, 1), f"pell {n}")
                else:
                    minus = answer["negative"][0]
                    check((whole(minus["x"]), whole(minus["y"])) == (m, 1), f"pell -1 {n}")
            except AssertionError as e:
                check(False, f"pell near {m}^2: {e}")
    # jq keeps a double: what it reads back must equal what Python reads exactly.
    out = raw("rational", f"{v}/1", f"-1/{v}") + raw("sqrt", str(v * v + 2))
    back = subprocess.run(["jq", "-c", "."], input=out, check=True, capture_output=True,
                          text=True).stdout
    check([json.loads(line) for line in back.splitlines()] ==
          [json.loads(line) for line in out.splitlines()], f"jq read {v} whole")

# Square triangular numbers pass 2^53 on the way: each field on the right side of the edge.
for answer in lines("triangular", "40"):
    try:
        n, c = whole(answer["n"]), whole(answer["c"])
        check(n * (n + 1) // 2 == c * c, f"triangular {n}, {c}")
    except AssertionError as e:
        check(False, f"triangular: {e}")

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

# A long expansion streams its first terms before the rest: e = [2; 1, 2, 1, 1, 4, 1, ...],
# term 3k - 1 being 2k, on both sides of where the first terms end.
for answer in lines("real", "e", "--terms", "70000", "--only-terms"):
    terms = [whole(a) for a in answer["terms"]]
    expected = [2] + [2 * (i + 1) // 3 if i % 3 == 2 else 1 for i in range(1, 70000)]
    check(terms == expected, "real e --terms 70000: the pattern of e")

# --partial: each ball that falls short writes the terms it certified beyond those before,
# from 64 bits doubling; those lines join into a prefix of the answer, which is as without it.
def partial_lines(answers):
    pieces = [a["partial"] for a in answers if "partial" in a]
    return pieces, [a for a in answers if "partial" not in a]


for expression, terms in [("pi", "200"), ("sqrt(2)+log(3)", "60"), ("zeta(3)", "300")]:
    pieces, rest = partial_lines(lines("real", expression, "--terms", terms, "--partial"))
    check(rest == lines("real", expression, "--terms", terms),
          f"real {expression} --partial: the answer as without it")
    joined = []
    for i, piece in enumerate(pieces):
        check(piece["from"] == len(joined) and piece["terms"] and piece["try"] == i + 1 and
              piece["bits"] == 64 << i, f"real {expression} --partial: piece {i} is {piece}")
        joined += piece["terms"]
    check(pieces and joined == rest[0]["terms"][:len(joined)] and len(joined) < int(terms),
          f"real {expression} --partial: {len(joined)} terms before the answer, its prefix")

# Work stopped before its answer has written what it had: ten million terms of pi take seconds
# to minutes (a billion would be refused by the memory plan, since --json holds every term), yet
# the first lines come from balls of 64 and 128 bits.  They are read as they come, and the
# command is killed after two.
pi_terms = [whole(a) for a in lines("real", "pi", "--terms", "200")[0]["terms"]]
child = subprocess.Popen([command, "real", "pi", "--terms", "10000000", "--json", "--partial"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
got = []
try:
    # A generous deadline turns a line that never comes into a failure, not a hang.
    while len(got) < 2 and select.select([child.stdout], [], [], 120)[0]:
        line = child.stdout.readline()
        if not line:
            break
        got.append(json.loads(line))
finally:
    child.kill()
    child.wait()
kept = [whole(a) for line in got for a in line.get("partial", {}).get("terms", [])]
check(len(got) == 2 and all("partial" in line for line in got) and len(kept) > 20 and
      kept == pi_terms[:len(kept)] and got[1]["partial"]["from"] == len(got[0]["partial"]["terms"]),
      f"real pi --terms 1000000000 --partial, stopped: the terms kept are pi's, not {got}")

# No term of sin(pi) is ever certain: every ball falls short, none writes a piece, and the
# answer and its status are as without --partial.
stopped = subprocess.run([command, "real", "sin(pi)", "--json", "--partial"], capture_output=True, text=True)
check(stopped.returncode == 1 and stopped.stdout == '{"input":"sin(pi)","terms":[],"convergents":[]}\n' and
      "only 0 terms could be certified" in stopped.stderr, f"real sin(pi) --partial: {stopped}")
for extra in [[], ["--json", "--only-terms"], ["--json", "--kind", "nearest"]]:
    refused = subprocess.run([command, "real", "pi", "--partial", *extra], capture_output=True, text=True)
    check(refused.returncode == 2 and refused.stdout == "" and "--partial" in refused.stderr,
          f"real pi --partial {' '.join(extra)}: refused, not {refused}")

print("json:", "all checks passed" if failures == 0 else f"{failures} checks failed")
sys.exit(1 if failures else 0)
