"""Every call of the package as typed code uses it: mypy --strict checks this file against
__init__.pyi (assert_type pins each answer's declared type), and running it checks that the
answers are of those types, so that the stubs promise what the module does.  survey_on, which
needs a Dask cluster, is type-checked here and run by test_dask."""

import unittest
from collections.abc import Iterator
from fractions import Fraction
from itertools import islice
from typing import Any, Literal, assert_type

import contfrac
from contfrac.display import BestApproximations, Solutions, SqrtSteps
from contfrac import (AffineMap, CertificationError, DiophantineAnswer, Expansion, Periodic,
                      PolynomialFamily, QuadraticIrrational, RecurrenceFamily, Survey)


def ints(values: object) -> bool:
    return isinstance(values, (list, tuple)) and all(type(v) is int for v in values)


class TypedUse(unittest.TestCase):
    def test_integer_calls(self) -> None:
        s = assert_type(contfrac.sqrt(61, kind="nearest"), Periodic)
        self.assertIsInstance(s, Periodic)
        self.assertTrue(ints(assert_type(s.preperiod, tuple[int, ...])))
        self.assertTrue(ints(assert_type(s.period, tuple[int, ...])))
        self.assertEqual(assert_type(s.kind, Literal["regular", "nearest", "backward"]), "nearest")
        # A period's terms repeat without end.
        self.assertEqual(list(islice(assert_type(iter(contfrac.sqrt(2)), Iterator[int]), 3)),
                         [1, 2, 2])
        self.assertEqual(Periodic([1], [2]), contfrac.sqrt(2))
        self.assertIsInstance(assert_type(hash(s), int), int)
        self.assertIsInstance(assert_type(s._repr_latex_(), str), str)

        for pairs in [assert_type(contfrac.pell(13, negative=True, solutions=2), Solutions),
                      contfrac.pell(7, 2)]:
            self.assertTrue(pairs and all(ints(pair) and len(pair) == 2 for pair in pairs))
        digits_x, digits_y, r = assert_type(contfrac.regulator(61), contfrac.Regulator)
        self.assertEqual((type(digits_x), type(digits_y), type(r)), (int, int, float))
        for row in assert_type(contfrac.steps(7), SqrtSteps):
            self.assertTrue(ints(row) and len(row) == 7)
        self.assertTrue(ints(contfrac.steps((3, 7), truncate=True)[0]))

    def test_rational_and_real_calls(self) -> None:
        self.assertTrue(ints(assert_type(contfrac.rational(Fraction(3, 7), kind="backward"),
                                         list[int])))
        self.assertTrue(ints(assert_type(contfrac.real("e", 4, kind="nearest"), list[int])))
        e = assert_type(contfrac.expansion("pi"), Expansion)
        self.assertEqual(assert_type(e[0], int), 3)
        self.assertTrue(ints(assert_type(e[1:4], list[int] | Expansion)))
        self.assertFalse(assert_type(e.finite, bool))
        self.assertEqual(assert_type(len(contfrac.expansion("3.5")), int), 2)
        terms = assert_type(iter(e), Iterator[int])
        self.assertEqual(next(terms), 3)
        self.assertIsInstance(assert_type(e._repr_latex_(), str), str)
        for c in assert_type(contfrac.convergents([1, 2, 2], kind="regular"), Iterator[Fraction]):
            self.assertIsInstance(c, Fraction)
        self.assertEqual(assert_type(contfrac.approx("pi", 1000), Fraction), Fraction(355, 113))
        for f, how in assert_type(contfrac.best_approximations("pi", 100), BestApproximations):
            self.assertIsInstance(f, Fraction)
            self.assertIn(how, ("convergent", "semiconvergent"))
        for root in assert_type(contfrac.roots("x^2 - 2"), list[list[int] | Periodic]):
            self.assertIsInstance(root, Periodic)
        self.assertTrue(all(ints(root) for root in contfrac.roots("x^3 - 2", 4, kind="nearest")))
        try:
            contfrac.real("sin(pi)", 3)
        except CertificationError as error:
            self.assertEqual(assert_type(error.terms, list[int]), [])
        self.assertEqual(assert_type(contfrac.KINDS, tuple[str, ...]),
                         ("regular", "nearest", "backward"))

    def test_values(self) -> None:
        q = contfrac.value("[1; (2)]")
        assert_type(q, Fraction | QuadraticIrrational)
        self.assertIsInstance(q, QuadraticIrrational)
        if isinstance(q, QuadraticIrrational):
            self.assertTrue(ints([assert_type(q.p, int), q.b, q.d, q.q]))
            self.assertEqual(q, QuadraticIrrational(0, 1, 2, 1))
            self.assertIsInstance(assert_type(float(q), float), float)
            self.assertIsInstance(assert_type(q._repr_latex_(), str), str)
        self.assertEqual(contfrac.value([1, 2, 3]), Fraction(10, 7))
        self.assertEqual(contfrac.value(([1], [2]), kind="regular"), q)
        self.assertEqual(contfrac.value(contfrac.sqrt(2)), q)

    def test_diophantine(self) -> None:
        a = assert_type(contfrac.diophantine("x^2 - 2y^2 = 7", solutions=1), DiophantineAnswer)
        self.assertEqual(assert_type(a.case, Literal["elliptic", "parabolic", "hyperbolic",
                                                     "degenerate"]), "hyperbolic")
        self.assertTrue(ints(assert_type(a.coefficients, tuple[int, int, int, int, int, int])))
        self.assertTrue(ints([a.discriminant]) and type(a.every_pair) is bool)
        self.assertTrue(all(ints(p) for p in assert_type(a.solutions, tuple[tuple[int, int], ...])))
        self.assertIsNone(assert_type(a.form, str | None))
        self.assertIsNone(assert_type(a.crossing, tuple[int, int] | None))
        self.assertIsNone(assert_type(a.within, int | None))
        self.assertTrue(all(type(line) is str for line in assert_type(a.steps, tuple[str, ...])))
        f = assert_type(a.recurrences[0], RecurrenceFamily)
        m = assert_type(f.forward, AffineMap)
        self.assertTrue(ints(list(m)) and ints(m.shift) and all(ints(r) for r in m.matrix))
        self.assertEqual(assert_type(m(f.start), tuple[int, int]), f(1))
        self.assertEqual(assert_type(f(-1), tuple[int, int]), f.members[0])
        self.assertTrue(ints([f.pell_class, f.sign, f.power, f.radicand]))
        self.assertIsInstance(assert_type(f.reduced, AffineMap), AffineMap)
        line = contfrac.diophantine([0, 0, 0, 2, 3, -1], within=5)
        family = assert_type(line.families[0], PolynomialFamily)
        self.assertTrue(ints(assert_type(family.x, tuple[int, int, int])) and ints(family.y))
        self.assertEqual(assert_type(family(0), tuple[int, int]), family.members[0])
        self.assertEqual(line.within, 5)
        self.assertIsInstance(assert_type(str(a), str), str)

    def test_surveys(self) -> None:
        whole = assert_type(contfrac.survey(2, 100, threads=2), Survey)
        parts = assert_type(sum([contfrac.survey(2, 50), contfrac.survey(51, 100)]),
                            Survey | Literal[0])
        self.assertEqual(parts, whole)
        self.assertEqual(contfrac.survey(2, 50) + contfrac.survey(51, 100), whole)
        text = assert_type(whole.to_json(), str)
        self.assertEqual(assert_type(Survey.from_json(text), Survey), whole)
        self.assertEqual(Survey.from_json(text.encode()), whole)
        self.assertTrue(ints([whole.radicands, whole.period_sum, whole.odd_periods,
                              whole.eligible, whole.eligible_odd]))
        self.assertEqual(assert_type(whole.ranges, tuple[tuple[int, int], ...]), ((2, 100),))
        self.assertTrue(ints(list(whole.histogram.items())[0]))
        self.assertTrue(all(ints(record) for record in whole.period_records))
        n, r = whole.regulator_records[0]
        self.assertEqual((type(n), type(r)), (int, float))
        self.assertIsInstance(assert_type(hash(whole), int), int)


def survey_over(client: Any) -> Survey:
    return contfrac.survey_on(client, 2, 1000, blocks=4, threads=1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
