"""contfrac.diophantine against the command's --json, field by field, against a brute force in
a box and against SymPy's diophantine; its families' members, maps and inputs.  From the build
tree: PYTHONPATH=<build>/python, CONTFRAC_COMMAND the contfrac command."""

import importlib.util
import json
import os
import pickle
import random
import subprocess
import unittest

import contfrac
from contfrac import AffineMap, DiophantineAnswer, PolynomialFamily, RecurrenceFamily

COMMAND = os.environ.get("CONTFRAC_COMMAND")

# One of each case and shape: ellipses with and without points, a parabola's families and its
# finite list, hyperbolas with several classes and with none (a congruence), lines that meet,
# parallel lines, one line, 0 = 0, no solution, and coefficients of 40 digits.
EQUATIONS = [
    "x^2 + y^2 = 25",
    "x^2 + xy + y^2 = 3",
    "3x^2 + 5y^2 = 2",
    "x^2 - 2xy + y^2 = x + y",
    "x^2 + 2xy + y^2 + x = 0",
    "y = x^2 + 1",
    "x^2 - 2y^2 = 7",
    "x^2 + 3xy - y^2 + 2x = 7",
    "x^2 - 3y^2 = 2",
    "x^2 - 986y^2 = 1",
    "x^2 - y^2 = 12",
    "(x - 2y + 1)(3x + y - 4) = 0",
    "(x + y)^2 = 4",
    "2x + 3y = 5",
    "4x - 6y = 3",
    "0 = 0",
    "0 = 1",
    "x^2 - 7y^2 = 10^40",
    "10^40 x + 3y = 1",
]


def command_json(*args):
    """The command's JSON for its options, then "--" and the operands."""
    done = subprocess.run([COMMAND, "diophantine", "--json", "--steps", *args],
                          capture_output=True, text=True, timeout=120, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{args}: status {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def points(pairs):
    # Lossless: an integer past 2^53 is a string of its digits.
    return tuple((int(x), int(y)) for x, y in pairs)


def ints(values):
    return tuple(int(v) for v in values)


def value(coefficients, p):
    a, b, c, d, e, f = coefficients
    x, y = p
    return a * x * x + b * x * y + c * y * y + d * x + e * y + f


def brute_force(coefficients, box):
    return {(x, y) for x in range(-box, box + 1) for y in range(-box, box + 1)
            if value(coefficients, (x, y)) == 0}


def as_map(m):
    return AffineMap(*ints(m[k] for k in "pqkrsl"))


def expected_answer(j):
    """The command's JSON as the DiophantineAnswer it stands for."""
    return DiophantineAnswer(
        j["equation"], ints(j["coefficients"]), j["case"], int(j["discriminant"]), j.get("form"),
        j["every_pair"], points(j["points"]),
        ints(j["crossing"]) if "crossing" in j else None,
        tuple(PolynomialFamily(ints(f["x"]), ints(f["y"]), points(f["members"]))
              for f in j["families"]),
        tuple(RecurrenceFamily(ints(f["start"]), as_map(f["forward"]), as_map(f["backward"]),
                               f["class"], f["sign"], int(f["power"]), as_map(f["reduced"]),
                               int(f["radicand"]), points(f["members"]))
              for f in j["recurrences"]),
        points(j["solutions"]), int(j["within"]) if "within" in j else None, tuple(j["steps"]))


def random_coefficients(rng, count, size):
    out = []
    while len(out) < count:
        c = tuple(rng.randint(-size, size) for _ in range(6))
        # Not every pair: a box of them is the brute force itself.
        if any(c):
            out.append(c)
    return out


@unittest.skipUnless(COMMAND, "CONTFRAC_COMMAND names the contfrac command")
class AgainstTheCommand(unittest.TestCase):
    def test_every_field_as_the_json_gives_it(self):
        for text in EQUATIONS:
            for options in [{}, {"solutions": 2}, {"within": 20}]:
                with self.subTest(equation=text, **options):
                    args = [f"--{k}={v}" for k, v in options.items()]
                    self.assertEqual(contfrac.diophantine(text, **options),
                                     expected_answer(command_json(*args, "--", text)))

    def test_random_coefficients_as_the_command_gives_them(self):
        rng = random.Random(34)
        for c in random_coefficients(rng, 40, 12):
            with self.subTest(coefficients=c):
                expected = expected_answer(command_json("--solutions=1", "--coefficients", "--",
                                                        *map(str, c)))
                self.assertEqual(contfrac.diophantine(c, solutions=1), expected)


class Solutions(unittest.TestCase):
    def test_the_box_holds_what_a_brute_force_finds(self):
        rng = random.Random(2027)
        box = 25
        for c in random_coefficients(rng, 60, 15):
            with self.subTest(coefficients=c):
                a = contfrac.diophantine(c, within=box)
                self.assertEqual(set(a.solutions), brute_force(c, box))
                self.assertEqual(len(set(a.solutions)), len(a.solutions))
                self.assertEqual(list(a.solutions),
                                 sorted(a.solutions, key=lambda p: (max(map(abs, p)), p)))

    def test_members_solve_the_equation_and_follow_their_rule(self):
        for text in EQUATIONS[:-3] + [(3, -7, -5, 11, 2, -1), (0, 1, 0, 3, 5, 7)]:
            a = contfrac.diophantine(text, solutions=3)
            with self.subTest(equation=a.equation):
                for p in a.points:
                    self.assertEqual(value(a.coefficients, p), 0, p)
                for f in a.families:
                    self.assertEqual(f.members, tuple(f(t) for t in range(-3, 4)))
                    for p in f.members:
                        self.assertEqual(value(a.coefficients, p), 0, p)
                for f in a.recurrences:
                    self.assertEqual(f.members, tuple(f(t) for t in range(-3, 4)))
                    (p, q), (r, s) = f.forward.matrix
                    self.assertEqual(p * s - q * r, 1)
                    self.assertEqual(f.backward(f.forward(f.start)), f.start)
                    self.assertEqual(f.forward(f.members[2]), f.members[3])
                    for p in f.members:
                        self.assertEqual(value(a.coefficients, p), 0, p)
                    u, v = f.reduced(f.start)
                    w, z = f.reduced(f.members[-1])
                    self.assertEqual(u * u - f.radicand * v * v, w * w - f.radicand * z * z)

    def test_the_cases(self):
        cases = {
            "x^2 + y^2 = 25": ("elliptic", -4, None),
            "y = x^2 + 1": ("parabolic", 0, None),
            "x^2 - 2y^2 = 7": ("hyperbolic", 8, None),
            "(x - 2y + 1)(3x + y - 4) = 0": ("degenerate", 49, (1, 1)),
        }
        for text, (case, discriminant, crossing) in cases.items():
            with self.subTest(equation=text):
                a = contfrac.diophantine(text)
                self.assertEqual((a.case, a.discriminant, a.crossing),
                                 (case, discriminant, crossing))
        self.assertTrue(contfrac.diophantine("0 = 0").every_pair)
        none = contfrac.diophantine("x^2 - 3y^2 = 2")
        self.assertEqual((none.points, none.families, none.recurrences, none.solutions),
                         ((), (), (), ()))
        self.assertIn("gcd(2, 4) = 2 does not divide -7", str(contfrac.diophantine("2x+4y=7")))


class Inputs(unittest.TestCase):
    def test_text_and_coefficients_give_one_answer(self):
        class Index:
            def __init__(self, v):
                self.v = v

            def __index__(self):
                return self.v

        by_text = contfrac.diophantine("x^2 + 3xy − y² + 2x = 7", solutions=1)
        for c in [(1, 3, -1, 2, 0, -7), [1, 3, -1, 2, 0, -7], map(Index, (1, 3, -1, 2, 0, -7))]:
            self.assertEqual(contfrac.diophantine(c, solutions=1), by_text)

    def test_refusals(self):
        for args, kwargs, error, message in [
            (("x^3 = y",), {}, ValueError, "not a quadratic equation in x and y: 'x^3 = y': "),
            (("x + z = 1",), {}, ValueError, "not a quadratic equation in x and y"),
            (("x/2 = y",), {}, ValueError, "not a quadratic equation in x and y"),
            (("",), {}, ValueError, "not a quadratic equation in x and y"),
            (((1, 2, 3, 4, 5),), {}, ValueError, "six coefficients"),
            (((1, 2, 3, 4, 5, 6, 7),), {}, ValueError, "six coefficients"),
            (((1, 0, 1, 0, 0, 0.5),), {}, TypeError, "a coefficient must be an integer"),
            ((b"x = y",), {}, TypeError, "equation must be a str or six integers"),
            ((7,), {}, TypeError, "equation must be a str or six integers"),
            (("x = y",), {"solutions": -1}, ValueError, "solutions must be at least 0"),
            (("x = y",), {"solutions": 2**64}, ValueError, "solutions is too large"),
            (("x = y",), {"within": -1}, ValueError, "within must be at least 0"),
            (("x = y",), {"within": 1.5}, TypeError, "within must be an integer"),
            (("x^2 - 2y^2 = 1267650600228229401496703205653 * 2535301200456458802993406410833",),
             {}, ValueError, "out of reach: could not factor 1028440348325753776346855739355"),
        ]:
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(error) as caught:
                    contfrac.diophantine(*args, **kwargs)
                self.assertIn(message, str(caught.exception))

    def test_members_past_memory_are_a_memory_error(self):
        # The members of a hyperbola grow by the unit a step: 10^9 of them are some 10^18 bytes.
        with self.assertRaises(MemoryError):
            contfrac.diophantine("x^2 - 2y^2 = 1", solutions=10**9)

    def test_the_answer_is_immutable_and_reads_back(self):
        a = contfrac.diophantine("x^2 - 2y^2 = 7", solutions=1)
        with self.assertRaises(AttributeError):
            a.case = "elliptic"
        self.assertEqual(pickle.loads(pickle.dumps(a)), a)
        self.assertEqual(eval(repr(a), vars(contfrac)), a)
        self.assertEqual(hash(a), hash(contfrac.diophantine("x^2 - 2y^2 = 7", solutions=1)))


@unittest.skipUnless(importlib.util.find_spec("sympy"), "SymPy is not installed for this Python")
class AgainstSympy(unittest.TestCase):
    # SymPy's documented examples, and a few of each case.
    EXAMPLES = ["x**2 - y**2", "x**2 + 3*x*y + 4*x", "x**2 + y**2 - 5",
                "x**2 + y**2 + 2*x + 2*y + 2", "x**2 - 13*y**2 + 4", "x**2 - 986*y**2 - 1",
                "2*x + 3*y - 5", "x**2 - 4*x*y + 4*y**2 - 3*x + 7*y - 5", "3*x**2 + 7*x*y - 2*y**2 + 5",
                "x*y - 6", "x**2 + 2*y**2 - 9", "9*x**2 - 12*x*y + 4*y**2 + x - 1"]

    def test_the_same_solutions_as_sympy(self):
        import sympy
        from sympy.solvers.diophantine.diophantine import diophantine

        x, y = sympy.symbols("x y", integer=True)
        box = 40
        for text in self.EXAMPLES:
            expr = sympy.sympify(text, locals={"x": x, "y": y})
            poly = sympy.Poly(expr, x, y)
            c = tuple(int(poly.coeff_monomial(m)) for m in [x**2, x * y, y**2, x, y, 1])
            with self.subTest(equation=text):
                ours = contfrac.diophantine(c, within=box)
                theirs = diophantine(expr, syms=(x, y))
                if all(not sympy.sympify(v).free_symbols for s in theirs for v in s):
                    # A finite list, all in the box: the brute force's, holding SymPy's.  (Debian's
                    # SymPy 1.11 leaves (±3, 0) out of x² + 2y² = 9, which 1.14 lists.)
                    self.assertEqual(ours.families + ours.recurrences, ())
                    self.assertEqual(set(ours.points), brute_force(c, box))
                    self.assertLessEqual({(int(p), int(q)) for p, q in theirs}, set(ours.points))
                    continue
                found = set()
                for s in theirs:
                    free = set().union(*(sympy.sympify(v).free_symbols for v in s))
                    for t in range(-60, 61):
                        p = [sympy.sympify(v).subs({u: t for u in free}) for v in s]
                        if all(v.is_integer for v in p) and max(abs(int(v)) for v in p) <= box:
                            found.add((int(p[0]), int(p[1])))
                self.assertTrue(found <= set(ours.solutions), found - set(ours.solutions))
                self.assertEqual(set(ours.solutions), brute_force(c, box))


if __name__ == "__main__":
    unittest.main(verbosity=2)
