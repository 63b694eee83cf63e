"""Each call of the package on its main paths, its inputs and its errors, and the examples of
its docstrings, run from the build tree: PYTHONPATH=<build>/python."""

import doctest
import gc
import json
import math
import numbers
import os
import pickle
import random
import subprocess
import sys
import unittest
import weakref
from fractions import Fraction
from itertools import islice

import contfrac
from contfrac import CertificationError, Periodic, QuadraticIrrational

COMMAND = os.environ.get("CONTFRAC_COMMAND")


def command(*args):
    """What the contfrac command prints, its status and its message."""
    done = subprocess.run([COMMAND, *args], capture_output=True, text=True, timeout=300,
                          check=False)
    return done.returncode, done.stdout, done.stderr


class Index:
    """An integer of another library: gmpy2's, SymPy's and numpy's have __index__ alone."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Ratio(numbers.Rational):
    """A numbers.Rational that is no Fraction."""

    def __init__(self, num, den):
        self._n, self._d = num, den

    numerator = property(lambda self: self._n)
    denominator = property(lambda self: self._d)
    # The abstract methods, which these tests never call.
    __abs__ = __add__ = __ceil__ = __eq__ = __floor__ = __floordiv__ = __le__ = __lt__ = None
    __mod__ = __mul__ = __neg__ = __pos__ = __pow__ = __radd__ = __rfloordiv__ = None
    __rmod__ = __rmul__ = __round__ = __rpow__ = __rtruediv__ = __truediv__ = __trunc__ = None


def sqrt_terms_by_floats(n, count):
    """The plain expansion of sqrt(n) in exact integers, as a reference."""
    root = math.isqrt(n)
    p, q, out = 0, 1, []
    for _ in range(count):
        a = (root + p) // q
        out.append(a)
        p = a * q - p
        q = (n - p * p) // q
    return out


class Doctests(unittest.TestCase):
    def test_docstring_examples(self):
        result = doctest.testmod(contfrac, optionflags=doctest.ELLIPSIS)
        self.assertGreater(result.attempted, 30)
        self.assertEqual(result.failed, 0)


APERY = ("5", "-n^6", "34n^3+51n^2+27n+5")


@unittest.skipUnless(COMMAND, "CONTFRAC_COMMAND names the contfrac command")
class Generalized(unittest.TestCase):
    """contfrac.generalized and rules in contfrac.expansion, against contfrac real and value."""

    def test_terms_and_digits_are_the_commands(self):
        # Strings and coefficient lists, constant first, name the same fractions.
        cases = [
            (APERY, (5, [0, 0, 0, 0, 0, 0, -1], [5, 27, 51, 34])),
            (("1", "n^2", "2n+1"), (1, [0, 0, 1], (1, 2))),
            (("2", "n+1", "n+1"), (Fraction(4, 2), [1, 1], [1, 1])),
            (("1/2", "n(n+1)/2", "2n+3"),
             (Fraction(1, 2), [0, Fraction(1, 2), Fraction(1, 2)], [3, 2])),
        ]
        for texts, lists in cases:
            with self.subTest(texts=texts):
                x, y = contfrac.generalized(*texts), contfrac.generalized(*lists)
                self.assertEqual(x.rule, y.rule)
                status, out, _ = command("real", x.rule, "--terms", "60", "--only-terms")
                self.assertEqual(status, 0)
                self.assertEqual(x[:60], [int(t) for t in out.split()])
                self.assertEqual(y[:60], x[:60])
                status, out, _ = command("real", x.rule, "--digits", "300")
                self.assertEqual((status, out), (0, x.digits(300) + "\n"))
        # A rule inside an expression, and one of the bracket form.
        status, out, _ = command("real", "4/cf(1, n^2, 2n+1)", "--terms", "40", "--only-terms")
        self.assertEqual(contfrac.expansion("4/cf(1, n^2, 2n+1)")[:40],
                         [int(t) for t in out.split()])
        e = "[2; (1, 2k, 1) for k >= 1]"
        status, out, _ = command("real", e, "--terms", "40", "--only-terms")
        self.assertEqual(contfrac.expansion(e)[:40], [int(t) for t in out.split()])
        status, out, _ = command("value", e, "--digits", "500")
        self.assertEqual(out, contfrac.expansion(e).digits(500) + "...\n")
        self.assertEqual(contfrac.approx(e, 1000), Fraction(1457, 536))

    def test_measures_are_the_commands(self):
        status, out, _ = command("real", "cf(" + ", ".join(APERY) + ")", "--measure", "--json")
        self.assertEqual(status, 0)
        expected = json.loads(out)
        m = contfrac.generalized(*APERY).measures()
        self.assertAlmostEqual(m.digits_per_term, expected["digits_per_term"], places=5)
        self.assertAlmostEqual(m.gcd_digits_per_term, expected["gcd_digits_per_term"], places=5)
        self.assertEqual([x.n for x in m.at], [x["n"] for x in expected["measures"]])
        for got, want in zip(m.at, expected["measures"]):
            self.assertAlmostEqual(got.delta, want["delta"], places=5)
            self.assertAlmostEqual(got.error_digits, want["error_digits"], places=2)
        # Apery's delta falls toward 0.0805 as n grows.
        self.assertGreater(m.at[0].delta, m.at[-1].delta)

    def test_refusals_in_the_engines_words(self):
        for b0, a, b, message in [
            ("1", "n", "n-3", "b(n) vanishes at n = 3"),
            ("1", "x+1", "1", "only the variable n (or k) may appear in a rule, found 'x'"),
            ("1", "n^65", "1", "degree 65 past 64, the limit of a rule,"),
            ("1", "1/n", "1", "not a polynomial: a division by a polynomial in n"),
            ("1", "n^2", "-1", "convergence cannot be shown"),
        ]:
            with self.subTest(a=a, b=b):
                status, _, err = command("real", f"cf({b0}, {a}, {b})", "--digits", "10")
                self.assertEqual(status, 2)
                self.assertIn(message, err)
                with self.assertRaises(ValueError) as raised:
                    contfrac.generalized(b0, a, b)
                self.assertIn(message, str(raised.exception))
        with self.assertRaisesRegex(ValueError, "b0 is a number, not a polynomial in n"):
            contfrac.generalized("n", "1", "1")
        with self.assertRaisesRegex(TypeError, "a must be a polynomial in n"):
            contfrac.generalized(1, {1: 2}, "1")
        with self.assertRaisesRegex(ValueError, "no quadratic irrational"):
            contfrac.value("[2; (1, 2k, 1) for k >= 1]")

    def test_slow_rule_gives_the_terms_it_can_and_says_why(self):
        # Brouncker's 4/pi: its error falls like 1/n, so few terms are certain, as the command
        # prints them, and the message says the fraction converges too slowly.
        status, out, err = command("real", "cf(1, (2n-1)^2, 2)", "--terms", "10", "--only-terms")
        self.assertEqual(status, 1)
        with self.assertRaises(CertificationError) as raised:
            contfrac.generalized(1, "(2n-1)^2", 2)[:10]
        terms = [int(t) for t in out.split()]
        self.assertEqual(raised.exception.terms, terms)
        self.assertIn("converges too slowly", str(raised.exception))
        # Those it can certify are read, one by one or all at once.
        x = contfrac.generalized(1, "(2n-1)^2", 2)
        try:
            self.assertEqual((x[0], x[:len(terms)]), (terms[0], terms))
        except CertificationError as e:
            self.fail(f"the certified terms are not read: {e}")
        self.assertIn("converges too slowly", err)

    def test_an_object_like_the_others(self):
        x = contfrac.generalized(1, [0, 0, 1], [1, 2])
        self.assertEqual(repr(x), "generalized(1, [0, 0, 1], [1, 2])")
        self.assertEqual(eval(repr(x), vars(contfrac))[:20], x[:20])
        self.assertEqual(pickle.loads(pickle.dumps(x))[:20], x[:20])
        self.assertIsInstance(x, contfrac.Expansion)
        self.assertEqual(x[3:][:5], x[3:8])
        self.assertEqual(contfrac.generalized(1, "n^2", "2n+1", kind="nearest")[:8],
                         contfrac.expansion("cf(1, n^2, 2n+1)", kind="nearest")[:8])


class Sqrt(unittest.TestCase):
    def test_periods_against_the_plain_expansion(self):
        for n in [2, 3, 7, 61, 94, 1000, 2**40 + 1, 10**30 + 2]:
            with self.subTest(n=n):
                s = contfrac.sqrt(n)
                self.assertEqual(s.preperiod, (math.isqrt(n),))
                self.assertEqual(s.period[-1], 2 * math.isqrt(n))
                self.assertEqual(list(s.period), sqrt_terms_by_floats(n, len(s.period) + 1)[1:])

    def test_squares_and_inputs(self):
        self.assertEqual(contfrac.sqrt(0), Periodic((0,)))
        self.assertEqual(contfrac.sqrt(10**40), Periodic((10**20,)))
        self.assertEqual(contfrac.sqrt(Index(7)), contfrac.sqrt(7))
        self.assertEqual(contfrac.sqrt(True), Periodic((1,)))

    def test_errors(self):
        with self.assertRaisesRegex(ValueError, "a sign where none belongs: '-5'"):
            contfrac.sqrt(-5)
        for wrong in [2.0, "61", None, Fraction(1, 2)]:
            with self.subTest(wrong=wrong), self.assertRaises(TypeError):
                contfrac.sqrt(wrong)

    def test_repr_cut_and_latex(self):
        long = contfrac.sqrt(1000003)
        self.assertGreater(len(long.period), 20)
        text = str(long)
        # Cut: value() cannot read it back.
        self.assertTrue(text.startswith("[1000; (666, 1, "))
        self.assertTrue(text.endswith(", …)]"))
        with self.assertRaisesRegex(ValueError, "'…' stands for terms a repr leaves out"):
            contfrac.value(text)
        self.assertEqual(text.count(","), 19)
        # A repr past a thousand terms is cut too, in angle brackets, as eval() cannot read it.
        longer = contfrac.sqrt(10**12 + 39)
        self.assertGreater(len(longer.period), 1000)
        self.assertEqual(repr(longer), "<" + str(longer) + ">")
        self.assertEqual(contfrac.sqrt(7)._repr_latex_(), r"$[2; \overline{1, 1, 1, 4}]$")
        self.assertEqual(list(islice(contfrac.sqrt(2), 4)), [1, 2, 2, 2])


class Pell(unittest.TestCase):
    def test_unit_equations(self):
        for n in [2, 13, 61, 109, 991, 10**12 + 39]:
            with self.subTest(n=n):
                [(x, y)] = contfrac.pell(n)
                self.assertEqual(x * x - n * y * y, 1)
                listed = contfrac.pell(n, solutions=3)
                self.assertEqual(listed[0], (x, y))
                # The second is the square of the unit.
                self.assertEqual(listed[1], (x * x + n * y * y, 2 * x * y))
                for x, y in contfrac.pell(n, negative=True, solutions=2):
                    self.assertEqual(x * x - n * y * y, -1)
        self.assertEqual(contfrac.pell(3, negative=True), [])
        self.assertEqual(contfrac.pell(2, -1), contfrac.pell(2, negative=True))

    def test_general_k_against_a_search(self):
        # The smallest positive solutions, found by a search over y; every class holds one.
        for n, k in [(7, 2), (13, -3), (10, 6), (2, -7), (11, 4), (6, 5), (3, 5)]:
            with self.subTest(n=n, k=k):
                found = []
                for y in range(1, 3000):
                    x = math.isqrt(max(k + n * y * y, 0))
                    if x > 0 and x * x - n * y * y == k:
                        found.append((x, y))
                classes = contfrac.pell(n, k)
                self.assertEqual(bool(classes), bool(found))
                for x, y in classes:
                    self.assertEqual(x * x - n * y * y, k)
                if found:
                    count = min(len(found), 4)
                    self.assertEqual(contfrac.pell(n, k, solutions=count), found[:count])

    def test_errors(self):
        cases = [
            ((4,), {}, "N is a square, which pell does not take: '4'"),
            ((0,), {}, "N is a square"),
            ((-2,), {}, "a sign where none belongs"),
            ((7, 0), {}, "k takes a non-zero integer"),
            ((7, 2), {"negative": True}, "negative does not go with k: '2'"),
            ((7,), {"solutions": 0}, "solutions must be at least 1: '0'"),
        ]
        for args, kwargs, message in cases:
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaisesRegex(ValueError, message):
                    contfrac.pell(*args, **kwargs)
        with self.assertRaises(TypeError):
            contfrac.pell(7, 1.0)
        for flag in ["no", 1, None]:
            with self.subTest(flag=flag), self.assertRaisesRegex(TypeError, "True or False"):
                contfrac.pell(2, negative=flag)

    def test_memory_is_refused_from_sizes(self):
        # The billionth power of the unit of 61 has more digits than any memory holds.
        with self.assertRaisesRegex(MemoryError, "pell 61 with 1000000000000 solutions needs"):
            contfrac.pell(61, solutions=10**12)


# Run in a child under a limit of its address space: each case prints its MemoryError.
MEMORY_CHILD = """
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, (2 * 10**9, 2 * 10**9))
import contfrac
try:
    {call}
except MemoryError as e:
    print("MemoryError:", e)
"""


class MemoryLimits(unittest.TestCase):
    def test_memory_running_out_raises_and_names_the_work(self):
        cases = [
            # All 10^5 solutions, not only the last, are counted before the work, as the
            # engine's and as Python's ints.
            ("contfrac.pell(2, solutions=10**5)",
             "pell 2 with 100000 solutions needs more than"),
            # No size foretells it: GMP's allocation fails, and the reserve lets the step end.
            ("list(contfrac.convergents(iter(lambda: 10**300, None)))",
             r"convergents ran out of memory at convergent \d+"),
        ]
        for call, message in cases:
            with self.subTest(call=call):
                child = subprocess.run([sys.executable, "-c", MEMORY_CHILD.format(call=call)],
                                       capture_output=True, text=True, timeout=600)
                self.assertEqual(child.returncode, 0, child.stderr)
                self.assertRegex(child.stdout, "^MemoryError: " + message)


    def test_another_modules_gmp_functions_are_kept(self):
        # Blocks made by another module's functions must be freed by them: contfrac, imported
        # after it, leaves them in place.
        script = """
import ctypes
gmp, libc = ctypes.CDLL("libgmp.so.10"), ctypes.CDLL(None)
libc.malloc.restype, libc.malloc.argtypes = ctypes.c_void_p, [ctypes.c_size_t]
allocate = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_size_t)(libc.malloc)
gmp.__gmp_set_memory_functions(allocate, None, None)
def current():
    f = ctypes.c_void_p()
    gmp.__gmp_get_memory_functions(ctypes.byref(f), None, None)
    return f.value
theirs = current()
import contfrac
print(current() == theirs)
"""
        child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                               timeout=600)
        self.assertEqual((child.returncode, child.stdout), (0, "True\n"), child.stderr)

    def test_an_allocation_beyond_the_reserve_ends_only_its_thread(self):
        # A power of 3 of 95 million digits, with room for some 60 MB more than the module
        # took at its import: the work's thread stops where it failed, and its caller, and any
        # later call, go on.
        script = """
import resource, contfrac
size = next(int(line.split()[1]) * 1024 for line in open("/proc/self/status")
            if line.startswith("VmSize"))
resource.setrlimit(resource.RLIMIT_AS, (size + 60 * 10**6,) * 2)
for _ in range(2):
    try:
        contfrac.real("3^(2*10^8)", 3)
    except MemoryError as e:
        print("MemoryError:", e)
print(contfrac.sqrt(7))
"""
        child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                               timeout=600)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "MemoryError: real('3^(2*10^8)') ran out of memory\n" * 2
                         + "[2; (1, 1, 1, 4)]\n")


class Regulator(unittest.TestCase):
    def test_digits_match_the_solution(self):
        for n in [2, 61, 991, 1000099]:
            with self.subTest(n=n):
                [(x, y)] = contfrac.pell(n)
                dx, dy, r = contfrac.regulator(n)
                self.assertEqual((dx, dy), (len(str(x)), len(str(y))))
                # R is the log of the smallest unit, of norm -1 when there is one.
                ux, uy = (contfrac.pell(n, -1) or [(x, y)])[0]
                self.assertAlmostEqual(r, math.log(ux) + math.log1p(math.sqrt(n) * (uy / ux)))
                self.assertEqual(contfrac.regulator(n), (dx, dy, r))
                self.assertEqual(contfrac.regulator(n).x_digits, dx)
        with self.assertRaisesRegex(ValueError, "N is a square"):
            contfrac.regulator(9)


class Steps(unittest.TestCase):
    def test_rows(self):
        n = 61
        rows = contfrac.steps(n)
        self.assertEqual(len(rows), len(contfrac.sqrt(n).period) + 1)
        for k, a, p_, q_, p, q, norm in rows:
            self.assertEqual(norm, p * p - n * q * q)
        self.assertEqual(rows[-2][4:6], contfrac.pell(n, -1)[0])
        self.assertEqual(contfrac.steps(9), [(0, 3, 0, 1, 3, 1, 0)])
        with self.assertRaises(ValueError):
            contfrac.steps(-1)

    def test_euclid_rows(self):
        # Each division holds and hands on its divisor and remainder; the quotients are the
        # terms of rational, the last divisor the gcd, and p / q the convergents.
        big = Fraction(2**200 + 1, 3**90)
        for x, num, den, truncate in [
            (Fraction(355, 113), 355, 113, False),
            ((-355, 113), -355, 113, False),
            ((-355, 113), -355, 113, True),
            ((6, -4), -6, 4, False),
            (Fraction(7), 7, 1, False),
            ((0, 5), 0, 5, False),
            (big, big.numerator, big.denominator, True),
        ]:
            with self.subTest(x=x, truncate=truncate):
                rows = contfrac.steps(x, truncate=truncate)
                terms = contfrac.rational((num, den), truncate=truncate)
                self.assertEqual([row[2] for row in rows], terms)
                self.assertEqual(rows[0][1], num)
                for row, convergent in zip(rows, contfrac.convergents(terms), strict=True):
                    k, dividend, a, divisor, remainder, p, q = row
                    self.assertEqual(dividend, a * divisor + remainder)
                    self.assertEqual((p, q), (convergent.numerator, convergent.denominator))
                for before, after in zip(rows, rows[1:]):
                    self.assertEqual((before[3], before[4]), (after[1], after[3]))
                self.assertEqual(rows[-1][4], 0)
                self.assertEqual(abs(rows[-1][3]), math.gcd(num, den))
        with self.assertRaisesRegex(ValueError, "zero denominator: '3/0'"):
            contfrac.steps((3, 0))
        with self.assertRaises(TypeError):
            contfrac.steps(7, truncate=True)


class Rational(unittest.TestCase):
    def test_inputs_give_the_same_terms(self):
        for q in [Fraction(-156, 728), (-156, 728), (39, -182), Ratio(-3, 14)]:
            with self.subTest(q=q):
                self.assertEqual(contfrac.rational(q), [-1, 1, 3, 1, 2])
        self.assertEqual(contfrac.rational(5), [5])
        self.assertEqual(contfrac.rational(Index(-5)), [-5])
        self.assertEqual(contfrac.rational((-156, 728), truncate=True), [0, -4, -1, -2])

    def test_value_inverts_it(self):
        for q in [Fraction(10**50 + 1, 3**40), Fraction(-(2**200) - 1, 7**30), Fraction(1, 10**6)]:
            with self.subTest(q=q):
                self.assertEqual(contfrac.value(contfrac.rational(q)), q)

    def test_errors(self):
        with self.assertRaisesRegex(ValueError, "zero denominator: '3/0'"):
            contfrac.rational((3, 0))
        for wrong in [0.5, "3/4", (1, 2, 3), ("1", 2)]:
            with self.subTest(wrong=wrong), self.assertRaises(TypeError):
                contfrac.rational(wrong)


class BigIntegers(unittest.TestCase):
    def test_round_trips_of_every_size_and_sign(self):
        for bits in [62, 63, 64, 65, 127, 128, 129, 1000, 100_000]:
            for sign in [1, -1]:
                big = sign * ((1 << bits) - 12345)
                with self.subTest(bits=bits, sign=sign):
                    self.assertEqual(contfrac.rational(big), [big])
                    self.assertEqual(contfrac.rational((big, 1)), [big])
        # Every way the digits of 30 bits and the limbs of 64 bits can meet.
        for bits in range(56, 200):
            for sign in [1, -1]:
                big = sign * (random.getrandbits(bits) | (1 << (bits - 1)))
                with self.subTest(bits=bits, sign=sign):
                    self.assertEqual(contfrac.value([big]), big)
        # Past Python's limit of 4300 digits for decimal text.
        huge = 10**100_000 + 3
        self.assertEqual(contfrac.value([huge, 2]), Fraction(2 * huge + 1, 2))

    def test_fractions_are_whole_fractions(self):
        f = contfrac.value([0, 3, 7])
        self.assertIs(type(f), Fraction)
        self.assertEqual((f.numerator, f.denominator), (7, 22))
        self.assertEqual(hash(f), hash(Fraction(7, 22)))
        self.assertEqual(f + Fraction(1, 22), Fraction(4, 11))


class Real(unittest.TestCase):
    def test_terms(self):
        cases = [
            ("pi", 10, [3, 7, 15, 1, 292, 1, 1, 1, 2, 1]),
            ("-pi", 3, [-4, 1, 6]),
            ("e", 8, [2, 1, 2, 1, 1, 4, 1, 1]),
            ("sqrt(2)", 4, [1, 2, 2, 2]),
            ("log(2)", 6, [0, 1, 2, 3, 1, 6]),
            ("0.1", 10, [0, 10]),
            (Fraction(-7, 3), 10, [-3, 1, 2]),
            ((355, 113), 2, [3, 7]),
            ("2^3^2", 5, [512]),
        ]
        for expr, terms, expected in cases:
            with self.subTest(expr=expr):
                self.assertEqual(contfrac.real(expr, terms=terms), expected)

    def test_large_terms_cross_whole(self):
        self.assertEqual(contfrac.real("10^30 + 1/3"), [10**30, 3])

    def test_certification_error(self):
        with self.assertRaises(CertificationError) as caught:
            contfrac.real("sin(pi) + 1/2", terms=4)
        self.assertIsInstance(caught.exception, ArithmeticError)
        self.assertIn("could be certified", str(caught.exception))
        self.assertIsInstance(caught.exception.terms, list)

    def test_errors(self):
        cases = [
            ("12x", "'12x': a number expected, not the variable 'x', at column 3"),
            ("2∑", "'2∑': unexpected character '∑' \\(U\\+2211\\) at column 2"),
            ("", "empty argument: ''"),
            ("sqrt(-1)", "'sqrt\\(-1\\)': "),
            ("1/0", "'1/0': "),
            ("10^10^10", "'10\\^10\\^10': "),
        ]
        for expr, message in cases:
            with self.subTest(expr=expr), self.assertRaisesRegex(ValueError, message):
                contfrac.real(expr)
        with self.assertRaisesRegex(ValueError, "terms must be at least 1: '0'"):
            contfrac.real("pi", terms=0)
        with self.assertRaisesRegex(MemoryError, "needs more than"):
            contfrac.real("pi", terms=10**15)
        for wrong in [3.14, None, ["pi"]]:
            with self.subTest(wrong=wrong), self.assertRaises(TypeError):
                contfrac.real(wrong)


class ExpansionTests(unittest.TestCase):
    def test_infinite_certified(self):
        e = contfrac.expansion("pi")
        self.assertEqual(list(islice(e, 5)), [3, 7, 15, 1, 292])
        self.assertEqual(e[20], contfrac.real("pi", terms=21)[20])
        self.assertEqual(e[100:104], contfrac.real("pi", terms=104)[100:])
        self.assertEqual(e[0:10:3], [3, 1, 1, 1])
        with self.assertRaises(TypeError):
            len(e)
        for bad in [-1, slice(-3, None), slice(-3, 2), slice(5, None, 2)]:
            with self.subTest(bad=bad), self.assertRaises(IndexError):
                e[bad]
        self.assertEqual(e._repr_latex_().count(","), 19)
        self.assertTrue(e._repr_latex_().endswith(r"\ldots]$"))

    def test_tails_and_truth(self):
        # e[k:] is the expansion of the complete quotient after k terms, lazy or periodic.
        pi = contfrac.expansion("pi")
        self.assertTrue(pi)
        self.assertEqual(pi[5:][:4], contfrac.real("pi", terms=9)[5:])
        self.assertEqual(pi[5:][2:][0], pi[7])
        root = contfrac.expansion("sqrt(61)")
        for k, tail in [(0, "[7; (1, 4, 3, 1, 2, 2, 1, 3, 4, 1, 14)]"),
                        (1, "[(1, 4, 3, 1, 2, 2, 1, 3, 4, 1, 14)]"),
                        (14, "[(3, 1, 2, 2, 1, 3, 4, 1, 14, 1, 4)]")]:
            with self.subTest(k=k):
                self.assertEqual(str(root[k:]), tail)
                self.assertEqual(root[k:][:30], root[k:k + 30])

    def test_periodic_and_finite(self):
        phi = contfrac.expansion("phi")
        self.assertEqual(str(phi), "[(1)]")
        self.assertEqual(phi[1000], 1)
        with self.assertRaises(TypeError):
            len(phi)
        finite = contfrac.expansion(Fraction(-156, 728))
        self.assertEqual((len(finite), finite[-1], finite[1:3]), (5, 2, [1, 3]))
        self.assertEqual(str(finite), "[-1; 1, 3, 1, 2]")
        self.assertTrue(finite.finite)
        with self.assertRaises(IndexError):
            finite[5]

    def test_a_period_too_long_to_hold_is_read_as_it_goes(self):
        # sqrt(10^30 + 7) has a period of some 10^15 terms.
        e = contfrac.expansion("sqrt(10^30 + 7)")
        self.assertEqual(e[:3], sqrt_terms_by_floats(10**30 + 7, 3))
        self.assertTrue(str(e).endswith(", …]"))
        with self.assertRaises(TypeError):
            len(e)

    def test_a_hidden_rational_stops_with_certification_error(self):
        with self.assertRaises(CertificationError):
            list(contfrac.expansion("sin(pi)"))


class Convergents(unittest.TestCase):
    def test_lazy_from_any_iterable(self):
        taken = []

        def terms():
            for a in [1, 2, 2, 2]:
                taken.append(a)
                yield a

        it = contfrac.convergents(terms())
        self.assertEqual(next(it), Fraction(1))
        self.assertEqual(taken, [1])
        self.assertEqual(list(it), [Fraction(3, 2), Fraction(7, 5), Fraction(17, 12)])

    def test_signs_and_errors(self):
        # Negative terms: the sign on the numerator, the denominator positive.
        self.assertEqual(list(contfrac.convergents([0, -4, -1, -2])),
                         [Fraction(0), Fraction(-1, 4), Fraction(-1, 5), Fraction(-3, 14)])
        self.assertEqual(list(contfrac.convergents([])), [])
        with self.assertRaisesRegex(ValueError, "convergent 1 has the denominator 0"):
            list(contfrac.convergents([1, 0]))
        with self.assertRaises(TypeError):
            list(contfrac.convergents([1, 2.5]))
        with self.assertRaisesRegex(TypeError, "terms must be an iterable of ints, not int"):
            contfrac.convergents(3)


    def test_a_cycle_through_the_iterator_is_collected(self):
        class Terms:
            def __iter__(self):
                return self

            def __next__(self):
                return 1

        terms = Terms()
        terms.convergents = contfrac.convergents(terms)  # the terms hold their iterator
        gone = weakref.ref(terms)
        del terms
        gc.collect()
        self.assertIsNone(gone())


class Approximation(unittest.TestCase):
    def test_limit_denominator_on_rationals(self):
        for q, bound in [(Fraction(3141592653, 10**9), 1000), (Fraction(-17, 12), 5),
                         (Fraction(1, 3), 1), (Fraction(5, 2), 1), (Fraction(7, 10**12), 10**6),
                         (Fraction(10**40 + 7, 10**20 + 1), 10**10)]:
            with self.subTest(q=q, bound=bound):
                self.assertEqual(contfrac.approx(q, bound), q.limit_denominator(bound))

    def test_reals(self):
        self.assertEqual(contfrac.approx("pi"), Fraction(3126535, 995207))
        self.assertEqual(contfrac.approx("sqrt(2)", 10**40), Fraction(
            contfrac.approx("sqrt(2)", 10**40)))
        big = contfrac.approx("pi", 10**400)
        self.assertLessEqual(big.denominator, 10**400)
        self.assertGreater(big.denominator, 10**390)

    def test_best_approximations(self):
        found = contfrac.best_approximations("sqrt(2)", 100)
        self.assertEqual(found[0], (Fraction(1), "convergent"))
        self.assertEqual({kind for _, kind in found}, {"convergent", "semiconvergent"})
        denominators = [f.denominator for f, _ in found]
        self.assertEqual(denominators, sorted(denominators))
        for f, _ in found:
            self.assertEqual(contfrac.approx("sqrt(2)", f.denominator), f)

    def test_errors(self):
        with self.assertRaisesRegex(ValueError, "max_denominator takes an integer of at least 1: '0'"):
            contfrac.approx("pi", 0)
        with self.assertRaisesRegex(ValueError, "max_denominator is too large"):
            contfrac.approx("pi", 1 << (1 << 20))
        with self.assertRaisesRegex(CertificationError, "no precision decides"):
            contfrac.approx("sin(pi) + 1/3", 3)
        with self.assertRaises(TypeError):
            contfrac.approx(0.5)
        with self.assertRaises(TypeError):
            contfrac.best_approximations("pi", 2.0)


class Roots(unittest.TestCase):
    def test_roots(self):
        self.assertEqual(contfrac.roots("x^3 - 2", terms=6), [[1, 3, 1, 5, 1, 1]])
        self.assertEqual(contfrac.roots("(x - 1/2)^2 * (3*x + 7)"), [[-3, 1, 2], [0, 2]])
        self.assertEqual(contfrac.roots("x^2 - 2", terms=3), [[-2, 1, 1], [1, 2, 2]])

    def test_quadratic_roots_are_periodic(self):
        # Without terms, as the command without --terms: each quadratic irrational root exact,
        # in its place among the others, whose value the period gives back.
        found = contfrac.roots("(2x^2 - 3x - 1)(x^3 - 2)x")
        self.assertEqual(found, [Periodic((-1, 1, 2), (1, 1, 3)), [0],
                                 [1, 3, 1, 5, 1, 1, 4, 1, 1, 8], Periodic((), (1, 1, 3))])
        self.assertEqual(contfrac.value(found[3]), contfrac.QuadraticIrrational(3, 1, 17, 4))
        self.assertEqual(contfrac.roots("x²−7", kind="backward"),
                         [Periodic((-2, 2), (3, 2, 2, 2, 3), "backward"),
                          Periodic((3,), (3, 6), "backward")])

    def test_errors(self):
        cases = [
            ("", "empty polynomial"),
            ("x + sin(x)", "not a polynomial in x with rational coefficients"),
            ("7", "a polynomial of degree 1 or more expected: '7'"),
            ("x +", "expected"),
        ]
        for poly, message in cases:
            with self.subTest(poly=poly), self.assertRaisesRegex(ValueError, message):
                contfrac.roots(poly)
        with self.assertRaises(TypeError):
            contfrac.roots(["x"])


class Immutable(unittest.TestCase):
    def test_hashable_objects_cannot_change(self):
        for x, name in [(contfrac.sqrt(7), "period"), (contfrac.value("[1; (1)]"), "d")]:
            with self.subTest(name=name), self.assertRaises(AttributeError):
                setattr(x, name, 3)
            with self.subTest(name=name), self.assertRaisesRegex(AttributeError, "deleted"):
                delattr(x, name)

    def test_quadratic_irrational_takes_its_canonical_form_only(self):
        for args, message in [((0, 1, 4, 1), "d must be a non-square above 1"),
                              ((0, 1, 1, 1), "d must be a non-square above 1"),
                              ((1, 1, 5, -2), "q must be positive"),
                              ((3, 0, 5, 1), "b must not be 0"),
                              ((2, 2, 5, 2), r"gcd\(p, b, q\) must be 1")]:
            with self.subTest(args=args), self.assertRaisesRegex(ValueError, message):
                QuadraticIrrational(*args)
        self.assertEqual(QuadraticIrrational(1, 1, 5, 2), contfrac.value("[1; (1)]"))


class Value(unittest.TestCase):
    def test_a_period_gives_the_radicand_of_the_number(self):
        # sqrt(m^2 + 2) = [m; (m, 2m)]: its period's matrix has the common factor m, whose
        # square is no part of d, m prime and above every factor a smooth search finds.
        m = 1152921504606847009
        self.assertEqual(contfrac.value(contfrac.sqrt(m * m + 2)),
                         QuadraticIrrational(0, 1, m * m + 2, 1))

    def test_forms(self):
        sqrt7 = QuadraticIrrational(0, 1, 7, 1)
        for terms in ["[2; (1, 1, 1, 4)]", "2 (1 1 1 4)", ((2,), (1, 1, 1, 4)), [[2], [1, 1, 1, 4]],
                      contfrac.sqrt(7), ((Index(2),), (1, 1, 1, Index(4)))]:
            with self.subTest(terms=terms):
                self.assertEqual(contfrac.value(terms), sqrt7)
        self.assertEqual(contfrac.value("[(2)]"), QuadraticIrrational(1, 1, 2, 1))
        self.assertEqual(contfrac.value(((), (1,))), QuadraticIrrational(1, 1, 5, 2))
        self.assertEqual(contfrac.value("[0; 1, (8, 3, 34, 3)]"), QuadraticIrrational(1, 2, 3, 5))
        self.assertEqual(contfrac.value([-3, 1, 2]), Fraction(-7, 3))
        self.assertEqual(contfrac.value(((3, 7), ())), Fraction(22, 7))

    def test_quadratic_irrational(self):
        x = contfrac.value("[0; 1, (8, 3, 34, 3)]")
        self.assertEqual(str(x), "(1+2*sqrt(3))/5")
        self.assertAlmostEqual(float(x), (1 + 2 * math.sqrt(3)) / 5, places=15)
        self.assertEqual(float(contfrac.value("[-1; (1, 3, 1)]")), (-5 + math.sqrt(17)) / 4)
        self.assertEqual(x._repr_latex_(), r"$\frac{1 + 2\sqrt{3}}{5}$")

    def test_float_is_the_nearest_double(self):
        def nearest(p, b, d, q):
            # b sqrt(d) between two integers over 2^t, t doubled until both ends round alike.
            t = 64
            while True:
                r = math.isqrt(b * b * d << 2 * t)
                ends = (r, r + 1) if b > 0 else (-r - 1, -r)
                lo, hi = (float(Fraction((p << t) + e, q << t)) for e in ends)
                if lo == hi:
                    return lo
                t *= 2

        [(x, y)] = contfrac.pell(61)
        [(u, v)] = contfrac.pell(1000099)
        cases = [
            (3, -2, 7, 5),  # (3 - 2 sqrt 7) / 5 < 0
            (-3, -2, 7, 5),
            (5, -1, 17, 4),
            (x, -y, 61, 1),  # x - y sqrt 61 = 1 / (x + y sqrt 61): all but its last digits cancel
            (-x, y, 61, 7),
            (u, -v, 1000099, 3),  # past the smallest double: 0.0
            (10**40, -(10**20), 10**40 + 1, 10**30 + 1),
            (1, -(2**300), 3, 2**100 + 1),
        ]
        for p, b, d, q in cases:
            with self.subTest(p=p, b=b, d=d, q=q):
                self.assertEqual(float(QuadraticIrrational(p, b, d, q)), nearest(p, b, d, q))

    def test_errors(self):
        cases = [
            ([], "an expansion needs a term"),
            ([1, 0], "a term after the first must be positive, found '0' at position 2"),
            (((), (-1, 2)), "found '-1' at position 1"),
            ("[1; ()]", "empty period at column 5"),
            ("1 2 x", "not an integer"),
        ]
        for terms, message in cases:
            with self.subTest(terms=terms), self.assertRaisesRegex(ValueError, message):
                contfrac.value(terms)
        for wrong in [3, 2.5, [1, 2.5], None]:
            with self.subTest(wrong=wrong), self.assertRaises(TypeError):
                contfrac.value(wrong)


class Kinds(unittest.TestCase):
    """The nearest and backward kinds, against what contfrac --kind prints."""

    def test_terms_of_each_kind(self):
        cases = [
            (contfrac.sqrt, (7,), {"nearest": Periodic((3,), (-3, 6), "nearest"),
                                   "backward": Periodic((3,), (3, 6), "backward")}),
            (contfrac.sqrt, (16,), {"nearest": Periodic((4,), (), "nearest"),
                                    "backward": Periodic((4,), (), "backward")}),
            (contfrac.rational, (Fraction(7, 3),), {"regular": [2, 3], "nearest": [2, 3],
                                                    "backward": [3, 2, 2]}),
            (contfrac.rational, (Fraction(-7, 3),), {"nearest": [-2, -3],
                                                     "backward": [-2, 3]}),
            (contfrac.real, ("pi", 12), {
                "regular": [3, 7, 15, 1, 292, 1, 1, 1, 2, 1, 3, 1],
                "nearest": [3, 7, 16, -294, 3, -4, 5, -15, -3, 2, 2, 2],
                "backward": [4, 2, 2, 2, 2, 2, 2, 17, 294, 3, 4, 5]}),
            (contfrac.real, ("sqrt(7)", 5), {"backward": [3, 3, 6, 3, 6]}),
            (contfrac.real, (Fraction(7, 3),), {"backward": [3, 2, 2]}),
            (contfrac.roots, ("x^2-7", 6), {
                "nearest": [[-3, 3, -6, 3, -6, 3], [3, -3, 6, -3, 6, -3]],
                "backward": [[-2, 2, 3, 2, 2, 2], [3, 3, 6, 3, 6, 3]]}),
        ]
        for call, args, by_kind in cases:
            for kind, expected in by_kind.items():
                with self.subTest(call=call.__name__, args=args, kind=kind):
                    self.assertEqual(call(*args, kind=kind), expected)

    def test_round_trips_through_value_and_convergents(self):
        rng = random.Random(7)
        fractions = [Fraction(rng.randrange(-10**30, 10**30), rng.randrange(1, 10**20))
                     for _ in range(20)] + [Fraction(5), Fraction(1, 2), Fraction(-1, 2)]
        for kind in contfrac.KINDS:
            for n in [2, 3, 7, 13, 61, 94, 10**6 + 1, 10**30 + 2 * 10**15]:
                with self.subTest(kind=kind, n=n):
                    s = contfrac.sqrt(n, kind=kind)
                    self.assertEqual(s.kind, kind)
                    self.assertEqual(contfrac.value(s), contfrac.value(contfrac.sqrt(n)))
            for q in fractions:
                with self.subTest(kind=kind, q=q):
                    terms = contfrac.rational(q, kind=kind)
                    self.assertEqual(contfrac.value(terms, kind=kind), q)
                    self.assertEqual(list(contfrac.convergents(terms, kind=kind))[-1], q)
        self.assertEqual(contfrac.value(contfrac.sqrt(7, kind="nearest")),
                         QuadraticIrrational(0, 1, 7, 1))
        self.assertEqual(list(contfrac.convergents([4, 2, 2, 2], kind="backward")),
                         [Fraction(4), Fraction(7, 2), Fraction(10, 3), Fraction(13, 4)])
        self.assertEqual(contfrac.value("[3; (-3, 6)]", kind="nearest"),
                         QuadraticIrrational(0, 1, 7, 1))

    def test_a_huge_backward_period_is_refused_from_its_size(self):
        with self.assertRaisesRegex(MemoryError, "needs more than"):
            contfrac.sqrt(10**30 + 1, kind="backward")
        with self.assertRaisesRegex(MemoryError, "needs more than"):
            contfrac.rational(Fraction(1, 10**20), kind="backward")
        self.assertEqual(len(contfrac.rational(Fraction(1, 10**5), kind="backward")), 10**5)

    def test_errors(self):
        calls = [lambda k: contfrac.sqrt(7, kind=k), lambda k: contfrac.rational(3, kind=k),
                 lambda k: contfrac.real("pi", kind=k), lambda k: contfrac.roots("x^2-2", kind=k),
                 lambda k: contfrac.convergents([1], kind=k), lambda k: contfrac.value([1], kind=k),
                 lambda k: Periodic((1,), (), k)]
        for call in calls:
            with self.subTest(call=call), self.assertRaisesRegex(
                    ValueError, "kind must be one of regular, nearest, backward: 'Nearest'"):
                call("Nearest")
        broken = [
            (lambda: contfrac.value([3, 1], kind="backward"),
             "a backward term after the first must be 2 or more, found '1' at position 2"),
            (lambda: contfrac.value(((3,), (2,)), kind="backward"),
             "twos alone reach 1"),
            (lambda: contfrac.value(Periodic((2,), (1, 1, 1, 4)), kind="nearest"),
             "a nearest term after the first must be 2 or more in size, found '1' at position 2"),
            (lambda: contfrac.value("3 2 -3", kind="nearest"),
             "never writes a negative term after 2, found '-3' at column 5"),
            (lambda: list(contfrac.convergents([3, 2, 2, -3], kind="nearest")),
             "never writes a negative term after 2, found '-3' at a_3"),
            (lambda: list(contfrac.convergents([3, 2, 1], kind="backward")),
             "found '1' at a_2"),
            (lambda: contfrac.rational(3, truncate=True, kind="backward"),
             "truncate is Euclid's own expansion"),
        ]
        for call, message in broken:
            with self.subTest(message=message), self.assertRaisesRegex(ValueError, message):
                call()
        with self.assertRaises(CertificationError) as caught:
            contfrac.real("sin(pi)", 3, kind="backward")
        self.assertEqual(caught.exception.terms, [])


if __name__ == "__main__":
    unittest.main()
