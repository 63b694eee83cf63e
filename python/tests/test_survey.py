"""contfrac.survey and its Survey: the summary against the command's JSON byte for byte and
against a plain walk in Python, the merge whatever the split and the order, the JSON both ways,
pickling, the refusals; and the cut of a range into blocks of equal cost that survey_on maps.
Run from the build tree: PYTHONPATH=<build>/python, CONTFRAC_COMMAND the contfrac command."""

import math
import os
import pickle
import random
import subprocess
import unittest
from collections import Counter

import contfrac
from contfrac import Survey

COMMAND = os.environ.get("CONTFRAC_COMMAND")


def command_json(a, b):
    """What contfrac survey a..b --json writes, as bytes."""
    done = subprocess.run([COMMAND, "survey", f"{a}..{b}", "--json"], capture_output=True,
                          timeout=300, check=False)
    if done.returncode != 0:
        raise AssertionError(f"contfrac survey {a}..{b} --json: {done.stderr.decode()}")
    return done.stdout


def plain_period(n):
    """The period of sqrt(n), n no square, walked over the whole period in exact integers."""
    root = math.isqrt(n)
    p, q, t = 0, 1, 0
    while True:
        a = (root + p) // q
        p = a * q - p
        q = (n - p * p) // q
        t += 1
        if q == 1:
            return t


def eligible(n):
    """Squarefree with no prime factor = 3 (mod 4), by trial division."""
    d = 2
    while d * d <= n:
        if n % d == 0:
            n //= d
            if n % d == 0 or d % 4 == 3:
                return False
        d += 1
    return n % 4 != 3


class Summary(unittest.TestCase):
    def test_against_a_plain_walk(self):
        a, b = 2, 3000
        s = contfrac.survey(a, b)
        periods = {n: plain_period(n) for n in range(a, b + 1) if math.isqrt(n) ** 2 != n}
        self.assertEqual(s.ranges, ((a, b),))
        self.assertEqual(s.radicands, len(periods))
        self.assertEqual(s.period_sum, sum(periods.values()))
        self.assertEqual(s.odd_periods, sum(t % 2 for t in periods.values()))
        self.assertEqual(s.eligible, sum(eligible(n) for n in periods))
        self.assertEqual(s.eligible_odd, sum(eligible(n) and t % 2 for n, t in periods.items()))
        self.assertEqual(dict(s.histogram), dict(Counter(periods.values())))
        records, best = [], 0
        for n, t in periods.items():
            if t > best:
                records.append((n, t))
                best = t
        self.assertEqual(s.period_records, tuple(records))
        # The regulator grows with n, so 2 (R = ln(1 + sqrt 2)) is the first of its records.
        self.assertEqual(s.regulator_records[0][0], 2)
        self.assertAlmostEqual(s.regulator_records[0][1], math.log(1 + math.sqrt(2)), places=12)

    @unittest.skipUnless(COMMAND, "CONTFRAC_COMMAND names the contfrac command")
    def test_json_is_the_commands(self):
        # A range from 2, one that starts far from it (records of its own), one of a single n.
        for a, b in [(2, 20_000), (10**9, 10**9 + 5000), (12, 12), (16, 16)]:
            with self.subTest(range=f"{a}..{b}"):
                want = command_json(a, b)
                s = contfrac.survey(a, b)
                self.assertEqual(s.to_json().encode() + b"\n", want)
                self.assertEqual(Survey.from_json(want), s)
                self.assertEqual(Survey.from_json(want.decode()).to_json(), s.to_json())

    def test_threads_change_nothing(self):
        whole = contfrac.survey(2, 300_000)
        for threads in [1, 3, 64]:
            with self.subTest(threads=threads):
                self.assertEqual(contfrac.survey(2, 300_000, threads=threads), whole)

    def test_immutable_picklable_shown(self):
        s = contfrac.survey(100, 200)
        for name in ["radicands", "ranges", "_json", "anything"]:
            with self.subTest(name=name), self.assertRaises(AttributeError):
                setattr(s, name, 1)
        with self.assertRaises(TypeError):
            s.histogram[2] = 5
        with self.assertRaises(TypeError):
            Survey()
        back = pickle.loads(pickle.dumps(s))
        self.assertEqual(back, s)
        self.assertEqual(back.histogram, s.histogram)
        self.assertEqual(hash(back), hash(s))
        self.assertEqual(len({s, back, contfrac.survey(100, 201)}), 2)
        self.assertNotEqual(s, s.to_json())
        self.assertEqual(eval(repr(s), {"Survey": dict}),  # noqa: S307 - our own repr
                         {"ranges": ((100, 200),), "radicands": s.radicands,
                          "period_sum": s.period_sum, "odd_periods": s.odd_periods,
                          "eligible": s.eligible, "eligible_odd": s.eligible_odd})
        self.assertIn(str(s.radicands), str(s))


class Merge(unittest.TestCase):
    def test_any_split_in_any_order(self):
        a, b = 2, 200_000
        whole = contfrac.survey(a, b)
        rng = random.Random(31)
        for trial in range(5):
            cuts = sorted(rng.sample(range(a + 1, b + 1), trial + 1))
            parts = [contfrac.survey(first, last - 1)
                     for first, last in zip([a] + cuts, cuts + [b + 1])]
            rng.shuffle(parts)
            with self.subTest(cuts=cuts):
                self.assertEqual(sum(parts), whole)
                merged = parts[0]
                for part in parts[1:]:
                    merged = merged + part
                self.assertEqual(merged, whole)
                self.assertEqual(merged.to_json(), whole.to_json())

    def test_gaps_stay_and_overlaps_are_refused(self):
        low, high = contfrac.survey(2, 1000), contfrac.survey(2001, 3000)
        self.assertEqual((high + low).ranges, ((2, 1000), (2001, 3000)))
        self.assertEqual((high + low).radicands, low.radicands + high.radicands)
        for other in [contfrac.survey(1000, 1500), contfrac.survey(500, 600), low]:
            with self.subTest(other=other.ranges), self.assertRaisesRegex(ValueError, "overlap"):
                low + other
        with self.assertRaises(TypeError):
            low + 1

    def test_foreign_json_is_refused(self):
        good = contfrac.survey(2, 100).to_json()
        for wrong in ["", "{}", "[]", good[:-1], good[: len(good) // 2], good + "x",
                      good.replace('"radicands"', '"radicand"'), '{"n": 61}', "not json"]:
            with self.subTest(wrong=wrong[:40]), self.assertRaises(ValueError):
                Survey.from_json(wrong)


class Arguments(unittest.TestCase):
    def test_refusals(self):
        for a, b in [(10, 2), (0, 10), (1, 10), (-5, 10), (2, 1 << 62), (2, 1 << 64),
                     (2, 1 << 200), (-(1 << 70), 5)]:
            with self.subTest(range=(a, b)), self.assertRaises(ValueError):
                contfrac.survey(a, b)
        for threads in [0, -1]:
            with self.subTest(threads=threads), self.assertRaises(ValueError):
                contfrac.survey(2, 10, threads=threads)
        for wrong in [2.0, "2", None]:
            with self.subTest(wrong=wrong), self.assertRaises(TypeError):
                contfrac.survey(wrong, 10)
        self.assertEqual(contfrac.survey(True + 1, 10), contfrac.survey(2, 10))

    def test_survey_on_refuses_before_the_cluster(self):
        # No client is asked anything: None would fail on the first call.
        for a, b in [(10, 2), (1, 10), (2, 1 << 62)]:
            with self.subTest(range=(a, b)):
                with self.assertRaises(ValueError) as alone:
                    contfrac.survey(a, b)
                with self.assertRaises(ValueError) as on:
                    contfrac.survey_on(None, a, b)
                self.assertEqual(str(on.exception), str(alone.exception))
        for keyword in ["blocks", "threads"]:
            with self.subTest(keyword=keyword), self.assertRaises(ValueError):
                contfrac.survey_on(None, 2, 10, **{keyword: 0})

    def test_the_kernels_edge(self):
        # The last n the machine-word kernel serves, 2^62 - 1, no square: one n, one period.
        n = (1 << 62) - 1
        s = contfrac.survey(n, n, threads=1)
        self.assertEqual(s.radicands, 1)
        self.assertEqual(s.period_sum, len(contfrac.sqrt(n).period))


class Blocks(unittest.TestCase):
    def test_cover_and_equal_cost(self):
        for a, b, count in [(2, 10**8, 64), (10**8, 10**8 + 10**6, 7), (2, 2, 5), (2, 9, 20),
                            (2, 1000, 1), ((1 << 62) - 1000, (1 << 62) - 1, 10)]:
            with self.subTest(a=a, b=b, count=count):
                blocks = contfrac._blocks(a, b, count)
                self.assertEqual(blocks[0][0], a)
                self.assertEqual(blocks[-1][1], b)
                for (_, last), (first, _) in zip(blocks, blocks[1:]):
                    self.assertEqual(first, last + 1)
                self.assertTrue(all(first <= last for first, last in blocks))
                self.assertEqual(len(blocks), min(count, b - a + 1))
                # The cost of n is about sqrt(n): the blocks' costs, the integrals of sqrt over
                # them, are equal within a few percent where there are many n to a block.
                if b - a >= 1000 * count:
                    costs = [(last + 1) ** 1.5 - first**1.5 for first, last in blocks]
                    self.assertLess(max(costs) / min(costs), 1.01)


if __name__ == "__main__":
    unittest.main()
