"""Rich display in Jupyter: huge integers shown by their ends and digit count as the page
shows them, formulas in LaTeX, and the answers that show as HTML tables while staying lists,
run from the build tree: PYTHONPATH=<build>/python."""

import copy
import doctest
import pickle
import re
import sys
import unittest
from fractions import Fraction

import contfrac
import contfrac.display
from contfrac.display import number_ends, number_html, number_latex, number_text


def whole(n):
    """str(n) past Python's limit on int-to-str conversion, for the reference."""
    old = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        return str(n)
    finally:
        sys.set_int_max_str_digits(old)


def cells(table_html):
    """The text of each row's cells, tags taken out."""
    rows = re.findall(r"<tr>(.*?)</tr>", table_html.split("<tbody>")[1])
    return [[re.sub(r"<[^>]+>", "", c) for c in re.findall(r"<td[^>]*>(.*?)</td>", r)]
            for r in rows]


class Doctests(unittest.TestCase):
    def test_docstring_examples(self):
        result = doctest.testmod(contfrac.display, optionflags=doctest.ELLIPSIS)
        self.assertGreater(result.attempted, 3)
        self.assertEqual(result.failed, 0)


class Numbers(unittest.TestCase):
    def test_ends_and_digit_counts_at_every_power_of_ten(self):
        # The digit count guessed from the bits is one short just below and at each power.
        for k in list(range(1, 200)) + [4299, 4300, 4301, 10**4, 31623]:
            for n in [10**k - 1, 10**k, 10**k + 1, 3 * 10**k, -(10**k)]:
                s = whole(abs(n))
                with self.subTest(k=k, n=n % 1000):
                    head, tail, digits = number_ends(n)
                    self.assertEqual(digits, len(s))
                    self.assertEqual(head, ("-" if n < 0 else "") + s[:16])
                    self.assertEqual(tail, s[-16:])

    def test_whole_up_to_sixty_characters_as_the_page(self):
        cases = [
            (0, "0"),
            (-7, "-7"),
            (10**59, whole(10**59)),  # 60 digits
            (-(10**58), whole(-(10**58))),  # 60 characters with the sign
            (10**60, "1000000000000000…0000000000000000 (61 digits)"),
            (-(10**59), "-1000000000000000…0000000000000000 (60 digits)"),
            (2**20000, f"{whole(2**20000)[:16]}…{whole(2**20000)[-16:]} (6,021 digits)"),
        ]
        for n, text in cases:
            with self.subTest(n=n % 10**6):
                self.assertEqual(number_text(n), text)
                if "…" in text:
                    self.assertIn('<span class="digits">' + text.split(" (")[0] + "</span>",
                                  number_html(n))
                    self.assertIn(f'title="{len(whole(abs(n)))} digits"', number_html(n))
                    self.assertIn(r"\ldots", number_latex(n))
                else:
                    self.assertEqual(number_html(n), f'<span class="num">{text}</span>')
                    self.assertEqual(number_latex(n), text)

    def test_a_million_digits_without_the_limit_on_str(self):
        n = 7**1_200_000  # 1 014 118 digits
        head, tail, digits = number_ends(n)
        self.assertEqual(digits, 1014118)
        self.assertEqual(tail, str(n % 10**16).rjust(16, "0"))
        self.assertEqual(int(head), n // 10 ** (digits - 16))


class Formulas(unittest.TestCase):
    def test_periodic_and_quadratic_irrational(self):
        cases = [
            (contfrac.sqrt(7), r"$[2; \overline{1, 1, 1, 4}]$"),
            (contfrac.sqrt(16), "$[4]$"),
            (contfrac.sqrt(7, kind="nearest"), r"$[3; \overline{-3, 6}]_{\text{nearest}}$"),
            (contfrac.Periodic((), (1,)), r"$[\overline{1}]$"),
            (contfrac.value("[1; (1)]"), r"$\frac{1 + \sqrt{5}}{2}$"),
            (contfrac.value(contfrac.sqrt(8)), r"$2\sqrt{2}$"),
            (contfrac.QuadraticIrrational(3, -2, 7, 5), r"$\frac{3 - 2\sqrt{7}}{5}$"),
            (contfrac.QuadraticIrrational(0, -1, 7, 1), r"$-\sqrt{7}$"),
        ]
        for x, tex in cases:
            with self.subTest(x=x):
                self.assertEqual(x._repr_latex_(), tex)

    def test_huge_terms_and_parts_by_their_ends(self):
        n = 10**10000 + 1  # √n = [10^5000; (2·10^5000)]: terms of 5001 digits
        tex = contfrac.sqrt(n)._repr_latex_()
        self.assertEqual(tex.count(r"_{5{,}001\text{ digits}}"), 2)
        self.assertIn(r"\overline{\underbrace{2000000000000000\ldots", tex)
        tex = contfrac.QuadraticIrrational(0, 1, n, 1)._repr_latex_()
        self.assertEqual(tex, r"$\sqrt{\underbrace{1000000000000000\ldots0000000000000001}"
                              r"_{10{,}001\text{ digits}}}$")


class Tables(unittest.TestCase):
    def test_answers_stay_lists(self):
        answers = [contfrac.pell(61, solutions=3), contfrac.best_approximations("pi", 120),
                   contfrac.steps(7), contfrac.steps(Fraction(355, 113))]
        for a in answers:
            with self.subTest(kind=type(a).__name__):
                plain = list(a)
                self.assertIsInstance(a, list)
                self.assertEqual(a, plain)
                self.assertEqual(repr(a), repr(plain))
                for other in [pickle.loads(pickle.dumps(a)), copy.copy(a), copy.deepcopy(a)]:
                    self.assertIs(type(other), type(a))
                    self.assertEqual(other, a)
                    self.assertEqual(other._repr_html_(), a._repr_html_())

    def test_pell_solutions_worked_out(self):
        rows = cells(contfrac.pell(61, solutions=2)._repr_html_())
        self.assertEqual(rows, [["1", "1766319049", "226153980", "1 ✓"],
                                ["2", "6239765965720528801", "798920165762330040", "1 ✓"]])
        self.assertIn("x² − 13·y² = -3", contfrac.pell(13, -3, solutions=2)._repr_html_())
        self.assertEqual(cells(contfrac.pell(2, negative=True)._repr_html_()),
                         [["1", "1", "1", "-1 ✓"]])
        # The smallest solution for 1000003 has an x of 251 digits: shown by its ends.
        x, y = contfrac.pell(1000003)[0]
        row = cells(contfrac.pell(1000003)._repr_html_())[0]
        self.assertEqual(row[1], f"{whole(x)[:16]}…{whole(x)[-16:]} ({len(whole(x)):,} digits)")
        self.assertEqual(row[3], "1 ✓")

    def test_a_long_table_lists_its_ends(self):
        found = contfrac.pell(2, solutions=100)
        rows = cells(found._repr_html_())
        self.assertEqual(len(rows), 41)
        self.assertEqual([r[0] for r in rows[:20]], [str(i) for i in range(1, 21)])
        self.assertEqual(rows[20], ["…"])
        self.assertEqual([r[0] for r in rows[21:]], [str(i) for i in range(81, 101)])
        self.assertIn("The first and last 20 of 100 rows", found._repr_html_())

    def test_best_approximations_kind_error_and_side(self):
        rows = cells(contfrac.best_approximations("pi", 120)._repr_html_())
        self.assertEqual(rows[0], ["3", "1", "convergent c0", "1.42e-1", "below"])
        self.assertEqual(rows[1], ["13", "4", "semiconvergent (toward c1)", "1.08e-1", "above"])
        self.assertEqual(rows[4], ["22", "7", "convergent c1", "1.26e-3", "above"])
        self.assertEqual(rows[-1], ["355", "113", "convergent c3", "2.67e-7", "above"])
        # 7/10 = [0; 1, 2, 3]: 1/1 is c1, closer than c0 = 0; 1/2 leads to c2 = 2/3, 5/7 to
        # c3 = 7/10, which is exact.
        rows = cells(contfrac.best_approximations(Fraction(7, 10), 10)._repr_html_())
        self.assertEqual([(r[0], r[1]) for r in rows],
                         [("1", "1"), ("1", "2"), ("2", "3"), ("5", "7"), ("7", "10")])
        self.assertEqual([r[2] for r in rows],
                         ["convergent c1", "semiconvergent (toward c2)", "convergent c2",
                          "semiconvergent (toward c3)", "convergent c3"])
        self.assertEqual([r[4] for r in rows], ["above", "below", "below", "above", "equal"])
        self.assertEqual(rows[-1][3], "0 (exact)")

    def test_steps_as_the_page(self):
        rows = cells(contfrac.steps(7)._repr_html_())
        # (k, P, Q, a, p, q, p² − 7q²)
        self.assertEqual(rows[1], ["1", "2", "3", "1", "3", "1", "2"])
        self.assertIn("pₖ² − 7·qₖ²", contfrac.steps(7)._repr_html_())
        rows = cells(contfrac.steps((-7, 3))._repr_html_())
        self.assertEqual(rows[0], ["0", "-7 = -3·3 + 2", "-3", "-3", "1"])
        rows = cells(contfrac.steps((-7, 3), truncate=True)._repr_html_())
        self.assertEqual(rows[0], ["0", "-7 = -2·3 − 1", "-2", "-2", "1"])

    def test_convergents_table(self):
        t = contfrac.display.convergents_table(contfrac.sqrt(2), 6)
        self.assertEqual([c for _, _, c in t], [Fraction(1), Fraction(3, 2), Fraction(7, 5),
                                                Fraction(17, 12), Fraction(41, 29),
                                                Fraction(99, 70)])
        rows = cells(t._repr_html_())
        self.assertEqual([r[5] for r in rows], ["below", "above"] * 3)
        # |√2 − 3/2| = 0.0857864…, |√2 − 99/70| = 7.2152…e-5
        self.assertEqual(rows[1][4], "8.58e-2")
        self.assertEqual(rows[5][4], "7.22e-5")
        rows = cells(contfrac.display.convergents_table(Fraction(355, 113))._repr_html_())
        self.assertEqual(rows[-1][4:], ["0 (exact)", "equal"])
        rows = cells(contfrac.display.convergents_table([3, 2, 2], kind="backward")._repr_html_())
        self.assertEqual([r[2] + "/" + r[3] for r in rows], ["3/1", "5/2", "7/3"])
        self.assertEqual([r[5] for r in rows], ["above", "above", "equal"])


if __name__ == "__main__":
    unittest.main()
