"""The answers as Python objects: equality and hashing, pickle, copy and repr; Expansion as a
sequence; QuadraticIrrational's exact arithmetic and order, and its SymPy and mpmath forms;
the version and the language's names; memory over many small calls.  From the build tree:
PYTHONPATH=<build>/python."""

import copy
import gc
import math
import os
import pickle
import pydoc
import random
import re
import subprocess
import sys
import unittest
import weakref
from decimal import Decimal, localcontext
from fractions import Fraction
from itertools import islice

import contfrac
from contfrac import CertificationError, Expansion, Periodic, QuadraticIrrational

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# What eval() of a repr may name: the package's names, and Fraction.
NAMES = {name: getattr(contfrac, name) for name in contfrac.__all__} | {"Fraction": Fraction}


def importable(name):
    try:
        __import__(name)
        return True
    except ImportError:
        return False


def decimal_of(x, digits=80):
    """x to some 80 digits, by Decimal's own square root: a reference apart from the package."""
    with localcontext() as c:
        c.prec = digits
        if isinstance(x, QuadraticIrrational):
            return (Decimal(x.p) + Decimal(x.b) * Decimal(x.d).sqrt()) / Decimal(x.q)
        x = Fraction(x)
        return Decimal(x.numerator) / Decimal(x.denominator)


def quadratics(seed, d, count):
    """Numbers (p + b√d)/q of a few sizes, made by the constructor."""
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        size = rng.choice([3, 30, 200])
        p, b = rng.randint(-10**size, 10**size), rng.randint(-10**size, 10**size)
        q = rng.randint(1, 10**size)
        g = math.gcd(p, b, q)
        if b != 0:
            out.append(QuadraticIrrational(p // g, b // g, d, q // g))
    return out


class ObjectProtocol(unittest.TestCase):
    def answers(self):
        half = contfrac.expansion("pi")
        half[40]  # half read: the terms it knows travel with it
        return [
            contfrac.sqrt(61),
            contfrac.sqrt(16),
            contfrac.sqrt(7, kind="nearest"),
            contfrac.roots("2x^2 - 3x - 1")[0],
            contfrac.value("[1; (1)]"),
            QuadraticIrrational(-3, 5, 10**40 + 1, 7),
            contfrac.regulator(61),
            contfrac.survey(2, 200),
            half,
            contfrac.expansion("sqrt(61)")[3:],
            contfrac.expansion(Fraction(-7, 3), kind="backward"),
            contfrac.expansion("e", kind="nearest")[5:],
            contfrac.expansion(contfrac.value("[2; (1, 4)]")),
        ]

    def same(self, x, y):
        """Equal answers; for an Expansion, the same kind and terms."""
        if isinstance(x, Expansion):
            self.assertIsInstance(y, Expansion)
            self.assertEqual((repr(y), y.kind, y[:60]), (repr(x), x.kind, x[:60]))
        else:
            self.assertEqual(type(y), type(x))
            self.assertEqual(y, x)
            self.assertEqual(hash(y), hash(x))

    def test_pickle_copy_and_repr_read_back(self):
        for x in self.answers():
            with self.subTest(x=x):
                for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
                    self.same(x, pickle.loads(pickle.dumps(x, protocol)))
                self.same(x, copy.copy(x))
                self.same(x, copy.deepcopy(x))
                if not isinstance(x, contfrac.Survey):  # a summary: its JSON holds the rest
                    self.same(x, eval(repr(x), NAMES))

    def test_a_certification_error_crosses_a_pickle_whole(self):
        try:
            contfrac.real("sin(pi) + 1/3", terms=5)
        except CertificationError as e:
            raised = e
        back = pickle.loads(pickle.dumps(raised))
        self.assertEqual((type(back), str(back), back.terms),
                         (CertificationError, str(raised), raised.terms))

    def test_hash_only_where_immutable(self):
        s = contfrac.sqrt(61)
        self.assertEqual(len({s, contfrac.sqrt(61), Periodic((7,), s.period)}), 1)
        # The same number with the square part kept in d: equal, and hashed alike.
        a, b = QuadraticIrrational(1, 2, 2, 3), QuadraticIrrational(1, 1, 8, 3)
        self.assertEqual((a == b, hash(a) == hash(b)), (True, True))
        self.assertNotEqual(a, QuadraticIrrational(1, -1, 8, 3))
        for x, field in [(s, "period"), (a, "d"), (contfrac.survey(2, 10), "radicands")]:
            with self.subTest(x=x), self.assertRaises(AttributeError):
                setattr(x, field, 1)
        # An Expansion is equal to itself alone: equality of infinite expansions is undecided.
        self.assertNotEqual(contfrac.expansion("pi"), contfrac.expansion("pi"))

    def test_long_periodic_repr_is_cut(self):
        longer = contfrac.sqrt(10**12 + 39)
        self.assertTrue(repr(longer).startswith("<[1000000; (") and repr(longer).endswith("…)]>"))

    def test_numbers_past_pythons_written_digits(self):
        # Python writes no int of more than 4300 digits: such terms are shown by their ends, and
        # d's square part is searched within a bound of work that shrinks with d's size.
        huge = contfrac.sqrt(10**10000 + 1)
        self.assertEqual(repr(huge), str(huge).join("<>"))
        self.assertIn("…0000000000000000 (5,001 digits)", repr(huge))
        q = contfrac.value(huge)
        self.assertEqual(q.d, 10**10000 + 1)
        self.assertTrue(repr(q).startswith("<QuadraticIrrational(p=0, b=1, d=1000000000000000…")
                        and repr(q).endswith("(10,001 digits), q=1)>"), repr(q))


class ExpansionSequence(unittest.TestCase):
    def test_kinds_against_the_calls(self):
        for expr in ["pi", "e", "sqrt(2) + 1/3", "(1+sqrt(5))/2", Fraction(-156, 728), 7]:
            for kind in contfrac.KINDS:
                with self.subTest(expr=expr, kind=kind):
                    e = contfrac.expansion(expr, kind=kind)
                    self.assertEqual(e.kind, kind)
                    if isinstance(expr, str):
                        self.assertEqual(e[:25], contfrac.real(expr, 25, kind=kind))
                    else:
                        self.assertEqual(list(e), contfrac.rational(expr, kind=kind))
        for kind in contfrac.KINDS:
            with self.subTest(kind=kind):
                e = contfrac.expansion("sqrt(7)", kind=kind)
                self.assertEqual(e.periodic, contfrac.sqrt(7, kind=kind))
                self.assertEqual(contfrac.value(e), contfrac.value(contfrac.sqrt(7)))
        with self.assertRaisesRegex(ValueError, "kind must be one of"):
            contfrac.expansion("pi", kind="negative")

    def test_slices_as_a_list_and_periodic_terms_by_place(self):
        finite = contfrac.expansion(Fraction(-156, 728))
        terms = list(finite)
        infinite = contfrac.expansion("pi")
        first = contfrac.real("pi", 60)
        for key in [slice(None), slice(2, None), slice(None, 3), slice(1, -1), slice(None, None, 2),
                    slice(None, None, -1), slice(-2, None), slice(4, 1, -1)]:
            with self.subTest(key=key):
                self.assertEqual(finite[key], terms[key])
        for key in [slice(None, 7), slice(3, 9), slice(0, 50, 7), slice(10, 10)]:
            with self.subTest(key=key):
                self.assertEqual(infinite[key], first[key])
        self.assertEqual(infinite[:][:30], first[:30])  # e[:] is the whole expansion
        self.assertEqual(infinite[2:][3:][:20], first[5:25])
        self.assertEqual(list(reversed(finite)), terms[::-1])
        # A term far into a period by its place, as no walk could reach it.
        phi, root = contfrac.expansion("phi"), contfrac.expansion("sqrt(61)")
        self.assertEqual((phi[10**30], root[1 + 11 * 10**30 + 2]), (1, 3))
        self.assertEqual((3 in root, 5 in root, 2 in finite), (True, False, True))
        with self.assertRaisesRegex(TypeError, "cannot be searched"):
            5 in infinite

    def test_value_reads_an_exact_expansion(self):
        root = contfrac.expansion("sqrt(61)")
        self.assertEqual(contfrac.value(root), QuadraticIrrational(0, 1, 61, 1))
        # x = a0 + 1/(a1 + 1/(a2 + 1/x3)): the tail's value is the complete quotient x3.
        x3 = contfrac.value(root[3:])
        self.assertEqual(7 + 1 / (1 + 1 / (4 + 1 / x3)), QuadraticIrrational(0, 1, 61, 1))
        # A period too long to hold is read off the exact value itself.
        long = contfrac.expansion("sqrt(10^30 + 7)")
        self.assertIsNone(long.periodic)
        self.assertEqual(contfrac.value(long), QuadraticIrrational(0, 1, 10**30 + 7, 1))
        self.assertEqual(contfrac.value(contfrac.expansion(Fraction(-7, 3))), Fraction(-7, 3))
        with self.assertRaisesRegex(ValueError, "not known to be periodic"):
            contfrac.value(contfrac.expansion("pi"))

    def test_a_half_read_expansion_is_collected_in_a_cycle(self):
        e = contfrac.expansion("pi")
        reading = iter(e)
        first = [next(reading) for _ in range(50)]
        e.reading = reading  # a cycle: e, its iterator's frame, e
        work, whole = weakref.ref(e._real), weakref.ref(e)
        tail = e[7:]
        self.assertEqual(tail[:5], first[7:12])
        del e, reading, tail
        gc.collect()
        self.assertIsNone(whole())
        self.assertIsNone(work())


def engine_value(text):
    """The engine's exact value of an expression, apart from the Python arithmetic."""
    return contfrac.value(contfrac.expansion(text))


class QuadraticArithmetic(unittest.TestCase):
    def test_against_the_engines_exact_evaluation(self):
        r7, phi = engine_value("sqrt(7)"), engine_value("phi")
        cases = [
            (r7 + 1, "sqrt(7) + 1"),
            (2 * r7 - Fraction(1, 3), "2*sqrt(7) - 1/3"),
            (r7 * r7 * r7, "sqrt(7)^3"),
            (1 / (r7 - 2), "1/(sqrt(7) - 2)"),
            (Fraction(3, 5) / r7, "(3/5)/sqrt(7)"),
            (r7 ** -3, "sqrt(7)^(-3)"),
            ((r7 + 1) * (r7 - 3) / (2 * r7 + 5), "(sqrt(7) + 1)*(sqrt(7) - 3)/(2*sqrt(7) + 5)"),
            (phi ** 40, "phi^40"),
            (-phi, "-phi"),
            (abs(1 - phi), "phi - 1"),
            (phi * phi - phi, "1"),
            (r7 * r7, "7"),
            (r7 - r7, "0"),
        ]
        for got, text in cases:
            with self.subTest(text=text):
                self.assertEqual((type(got), got), (type(engine_value(text)), engine_value(text)))

    def test_identities_and_floats(self):
        for d in [2, 5, 10**20 + 1, 2**127 - 1]:
            xs = quadratics(d, d, 12)
            others = xs[6:] + [Fraction(-22, 7), 3, True]
            for x, y in zip(xs[:6], others):
                with self.subTest(d=d, x=x, y=y):
                    self.assertEqual((x + y) - y, x)
                    self.assertEqual((x * y) / y, x)
                    self.assertEqual(y - x, -(x - y))
                    self.assertEqual(x / x, 1)
                    s = x + y if isinstance(y, QuadraticIrrational) else x + 1
                    self.assertTrue(math.gcd(s.p, s.b, s.q) == 1 and s.q > 0
                                    if isinstance(s, QuadraticIrrational) else True)
                    # Beside Decimal's own square root.
                    with localcontext() as c:
                        c.prec = 60
                        want = decimal_of(x) * decimal_of(y)
                        self.assertLess(abs(decimal_of(x * y) - want), abs(want) * Decimal(10) ** -50)
            self.assertIsInstance(xs[0] + 0.5, float)
            with self.assertRaises(ZeroDivisionError):
                xs[0] / 0
        with self.assertRaisesRegex(TypeError, "not in one field"):
            QuadraticIrrational(0, 1, 2, 1) + QuadraticIrrational(0, 1, 3, 1)

    def test_order_is_exact(self):
        r2 = QuadraticIrrational(0, 1, 2, 1)
        # The convergents of √2 alternate around it, far past where floats tell them apart.
        for i, c in enumerate(islice(contfrac.convergents(contfrac.sqrt(2)), 80)):
            with self.subTest(i=i):
                self.assertEqual((c < r2, c > r2, r2 > c, r2 == c), (i % 2 == 0, i % 2 == 1,
                                                                      i % 2 == 0, False))
        # Numbers of several d, and rationals among them, sorted as Decimal sorts them.
        rng = random.Random(5)
        numbers = []
        for _ in range(60):
            p, b, q = rng.randint(-50, 50), rng.choice([-3, -1, 1, 2]), rng.randint(1, 9)
            g = math.gcd(p, b, q)
            numbers.append(QuadraticIrrational(p // g, b // g,
                                               rng.choice([2, 3, 5, 10**30 + 1, 10**30 + 2]), q // g))
        numbers += [Fraction(rng.randint(-400, 400), rng.randint(1, 9)) for _ in range(20)]
        numbers += [QuadraticIrrational(10**15, 1, 10**30 + 1, 2), QuadraticIrrational(0, 1, 10**30 + 2, 1)]
        self.assertEqual(sorted(numbers), sorted(numbers, key=decimal_of))
        near = QuadraticIrrational(-10**15, 1, 10**30 + 1, 1)  # √(10^30 + 1) - 10^15, about 5e-16
        self.assertEqual((near > 0, near < Fraction(1, 2 * 10**15), near > Fraction(1, 2 * 10**15 + 1)),
                         (True, True, True))
        for x in [near, -near, r2]:
            for f in [float("inf"), float("-inf"), float("nan"), 0.0, float(x)]:
                with self.subTest(x=x, f=f):
                    if f != f:
                        want = (False,) * 4
                    elif math.isinf(f):
                        want = (f > 0, f < 0, f > 0, f < 0)
                    else:
                        want = (decimal_of(x) < Decimal(f), decimal_of(x) > Decimal(f)) * 2
                    self.assertEqual((x < f, x > f, x <= f, x >= f), want)
                    self.assertNotEqual(x, f)

    def test_floor_ceil_round(self):
        cases = quadratics(9, 13, 20) + [QuadraticIrrational(-10**15, 1, 10**30 + 1, 1),
                                         QuadraticIrrational(10**15, -1, 10**30 + 1, 1),
                                         QuadraticIrrational(1, 1, 5, 2)]
        for x in cases:
            with self.subTest(x=x):
                ref = decimal_of(x, 700)
                self.assertEqual(math.floor(x), math.floor(ref))
                self.assertEqual(math.ceil(x), math.ceil(ref))
                self.assertEqual(math.trunc(x), int(ref))
                self.assertEqual(round(x), round(ref))
                self.assertEqual(round(x, 3), Fraction(round(ref * 1000), 1000))
                self.assertEqual(round(x, -2), Fraction(round(ref / 100) * 100))


@unittest.skipUnless(importable("sympy"), "SymPy is not installed for this Python")
class ToSympy(unittest.TestCase):
    def test_sympy_reads_the_same_expansion(self):
        import sympy
        from sympy.ntheory.continued_fraction import continued_fraction

        for text in ["[7; (1, 4, 3, 1, 2, 2, 1, 3, 4, 1, 14)]", "[1; (2)]", "[-2; 3, (1, 2, 5)]",
                     "[0; 4, 1, (3, 8)]"]:
            with self.subTest(text=text):
                x = contfrac.value(text)
                expr = sympy.sympify(x)
                self.assertEqual(x.to_sympy(), expr)
                pre, per = text[1:-1].replace(";", ",").split("(")
                want = [int(a) for a in pre.split(",") if a.strip()] + [
                    [int(a) for a in per.rstrip(")").split(",")]]
                self.assertEqual(continued_fraction(expr), want)


@unittest.skipUnless(importable("mpmath"), "mpmath is not installed for this Python")
class ToMpmath(unittest.TestCase):
    def test_correctly_rounded(self):
        import mpmath

        for x in quadratics(3, 10**20 + 1, 8) + [QuadraticIrrational(-10**15, 1, 10**30 + 1, 1),
                                                 QuadraticIrrational(1, 1, 5, 2)]:
            with self.subTest(x=x):
                self.assertEqual(float(mpmath.mpf(x)), float(x))  # mpf(x) calls _mpmath_
                with mpmath.workprec(1200):
                    ref = (mpmath.mpf(x.p) + x.b * mpmath.sqrt(x.d)) / x.q
                for prec in [10, 53, 300]:
                    with mpmath.workprec(prec):
                        self.assertEqual(x.to_mpmath(prec), +ref)
                    down = mpmath.mp.make_mpf(x._mpmath_(prec, "f")._mpf_)
                    up = mpmath.mp.make_mpf(x._mpmath_(prec, "c")._mpf_)
                    with mpmath.workprec(1200):
                        self.assertTrue(down < ref < up)
                with mpmath.workprec(200):
                    self.assertEqual(mpmath.mpf(1) + x, 1 + x.to_mpmath(200))


class VersionAndNames(unittest.TestCase):
    def test_version_is_the_projects(self):
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(contfrac VERSION (\S+)", f.read()).group(1)
        self.assertEqual(contfrac.__version__, version)

    def test_names_are_what_the_language_reads(self):
        found = contfrac.names()
        self.assertEqual(found["constants"], ("pi", "e", "phi", "euler", "catalan"))
        self.assertIn("zeta(x)", found["functions"])
        for name in found["constants"] + found["functions"]:
            with self.subTest(name=name):
                text = name.replace("(x, n)", "(1/3, 3)").replace("(x)", "(1/3)")
                self.assertEqual(len(contfrac.real(text, 3)), 3)
        shown = pydoc.render_doc(contfrac, renderer=pydoc.plaintext)
        for name in found["constants"] + found["functions"]:
            with self.subTest(name=name):
                self.assertIn(name, shown)
                self.assertIn(name, contfrac.real.__doc__)

    def test_sympy_and_mpmath_are_imported_only_when_asked(self):
        code = ("import sys, contfrac; x = contfrac.value('[1; (2)]'); x + 1 < 3;"
                "print('sympy' in sys.modules, 'mpmath' in sys.modules)")
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=120, env=os.environ)
        self.assertEqual((out.stdout.split(), out.stderr), (["False", "False"], ""))


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class Memory(unittest.TestCase):
    def test_small_calls_leave_memory_flat(self):
        phi = contfrac.value("[1; (1)]")

        def calls(count):
            for i in range(count):
                contfrac.sqrt(61 + i % 5)
                contfrac.pell(61)
                contfrac.real("pi", 10)
                contfrac.approx("sqrt(2)", 1000)
                contfrac.value([3, 7, 16])
                contfrac.rational(Fraction(355, 113), kind="nearest")
                list(contfrac.convergents([1, 2, 3]))
                contfrac.expansion("sqrt(3)")[7]
                phi * phi - 1 < phi
                try:
                    contfrac.real("1/", 3)
                except ValueError:
                    pass

        calls(10**4)  # the warm-up: the module's threads, caches and pools take their size
        gc.collect()
        before = resident_bytes()
        calls(10**5)
        gc.collect()
        grown = resident_bytes() - before
        # A leak of 24 bytes, the least an allocation costs, in one of the ten calls would grow
        # the 10^5 rounds by 2.4 MB; they grow by a few pages, the allocator's.
        self.assertLess(grown, 2 << 20, f"{grown} bytes more after 10^5 rounds of ten calls")


if __name__ == "__main__":
    unittest.main()
