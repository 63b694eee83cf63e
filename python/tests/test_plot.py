"""contfrac.plot: the page's six pictures drawn with matplotlib, each saved as PNG through Agg,
and what each draws, read off its artists (line data, patches, offsets, text) against the
mathematics worked out here in exact fractions.

Run with a Python that has matplotlib and loads the package's extension:
PYTHONPATH=<build>/python.  Without matplotlib it says so and exits 77, which CTest counts as
skipped.  CONTFRAC_PICTURES names a folder that keeps the PNGs (q2-<name>.png)."""

import math
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
from fractions import Fraction

try:
    import matplotlib

    matplotlib.use("Agg")
except ImportError:
    matplotlib = None

import contfrac

# π to 60 digits: every error drawn is far larger than its error of 1e-60.
PI = Fraction("3.14159265358979323846264338327950288419716939937510582097494")


def regular_terms(x, count):
    """Terms of a Fraction by floor division, as a reference."""
    out = []
    for _ in range(count):
        a = math.floor(x)
        out.append(a)
        if x == a:
            break
        x = 1 / (x - a)
    return out


def convergents_of(terms):
    p0, q0, p1, q1 = 0, 1, 1, 0
    out = []
    for a in terms:
        p0, q0, p1, q1 = p1, q1, a * p1 + p0, a * q1 + q0
        out.append(Fraction(p1, q1))
    return out


def sqrt_period(n):
    root = math.isqrt(n)
    if root * root == n:
        return 0
    p, q, a, count = 0, 1, root, 0
    while a != 2 * root:
        p = a * q - p
        q = (n - p * p) // q
        a = (root + p) // q
        count += 1
    return count


def by_gid(fig, gid):
    found = []
    for ax in fig.axes:
        found += [a for a in ax.get_children() if a.get_gid() == gid]
    return found


def suptitle(fig):
    # Figure.get_suptitle is matplotlib 3.8's; Debian 12 has 3.6.
    return fig._suptitle.get_text() if fig._suptitle is not None else ""


def texts(fig):
    return [t.get_text() for ax in fig.axes for t in ax.texts]


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keep = os.environ.get("CONTFRAC_PICTURES")
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def saved(self, fig, name):
        """Saves the figure as PNG and checks it is one, with a title and labelled axes."""
        folder = pathlib.Path(self.keep or self.folder.name)
        path = folder / f"q2-{name}.png"
        fig.savefig(path, dpi=100)
        self.assertEqual(path.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        self.assertTrue(fig.axes)
        titled = suptitle(fig) or fig.axes[0].get_title()
        self.assertTrue(titled)
        for ax in fig.axes:
            self.assertTrue(ax.get_title() and ax.get_xlabel() and ax.get_ylabel(), name)
        self.assertTrue(fig._repr_png_().startswith(b"\x89PNG"))

    def test_number_line(self):
        fig = contfrac.plot.number_line("pi", 8)
        self.saved(fig, "number-line")
        c = convergents_of(regular_terms(PI, 9))
        for k in range(7):
            lo, hi = sorted((c[k], c[k + 1]))
            with self.subTest(row=k):
                # Even convergents lie below x: c_k is the lower end of row k for even k.
                ticks = [line for line in by_gid(fig, f"c{k}") if line.get_ydata()[0] < -k + 0.5
                         and line.get_ydata()[0] > -k - 0.5]
                self.assertEqual(ticks[0].get_xdata()[0], 0.0 if k % 2 == 0 else 1.0)
                x = [line for line in by_gid(fig, "x") if -k - 0.5 < line.get_ydata()[0] < -k + 0.5]
                self.assertAlmostEqual(x[0].get_xdata()[0], float((PI - lo) / (hi - lo)), 9)
        self.assertIn("c0 = 3/1", texts(fig))
        self.assertIn("c3 = 355/113", texts(fig))
        self.assertIn("×106", texts(fig))  # q2 / q0
        self.assertIn("×312.3", texts(fig))  # q4 / q2 = 33102 / 106, of row 2
        with self.assertRaises(ValueError):
            contfrac.plot.number_line(5)

    def test_error(self):
        fig = contfrac.plot.error("pi", 20)
        self.saved(fig, "error")
        c = convergents_of(regular_terms(PI, 20))
        expected = {gid: [(f.denominator, abs(f - PI)) for k, f in enumerate(c) if (k % 2 == 0) == (gid == "below")]
                    for gid in ("below", "above")}
        for gid, points in expected.items():
            with self.subTest(side=gid):
                offsets = by_gid(fig, gid)[0].get_offsets()
                self.assertEqual(len(offsets), len(points))
                for (q, e), (dq, de) in zip(offsets, points):
                    self.assertEqual(q, dq)
                    self.assertAlmostEqual(math.log10(e), math.log10(de), 9)
        line = by_gid(fig, "1/q²")[0]
        for q, e in zip(line.get_xdata(), line.get_ydata()):
            self.assertAlmostEqual(e * q * q, 1.0)
        hurwitz = by_gid(fig, "hurwitz")[0]
        for q, e in zip(hurwitz.get_xdata(), hurwitz.get_ydata()):
            self.assertAlmostEqual(e * q * q * math.sqrt(5), 1.0)
        # Every regular convergent lies under 1/q².
        for gid in ("below", "above"):
            for q, e in by_gid(fig, gid)[0].get_offsets():
                self.assertLess(e, 1 / (q * q))
        self.assertEqual(fig.axes[0].get_xscale(), "log")

    def test_lattice(self):
        fig = contfrac.plot.lattice("sqrt(2)")
        self.saved(fig, "lattice")
        # √2 − 1 = [0; 2, 2, ...]: convergents 0/1, 1/2, 2/5, 5/12, 12/29, 29/70 as (q, p).
        lower = [tuple(v) for v in by_gid(fig, "lower polygon")[0].get_xydata()]
        upper = [tuple(v) for v in by_gid(fig, "upper polygon")[0].get_xydata()]
        self.assertEqual(lower[:3], [(1, 0), (5, 2), (29, 12)])
        self.assertEqual(upper[:3], [(0, 1), (2, 1), (12, 5)])
        # Each sail runs on to the frame towards its next vertex, (169, 70) and (70, 29).
        self.assertAlmostEqual(lower[3][1], 12 + (lower[3][0] - 29) * 58 / 140)
        self.assertAlmostEqual(upper[3][1], 5 + (upper[3][0] - 12) * 24 / 58)
        # The semiconvergents lie on the sides of the polygons, none of them a vertex.
        semis = [tuple(v) for v in by_gid(fig, "semiconvergents")[0].get_offsets()]
        self.assertEqual(sorted(semis), [(3, 1), (7, 3), (17, 7)])
        for q, p in semis:
            with self.subTest(semi=(q, p)):
                on_a_side = any(
                    (b[0] - a[0]) * (p - a[1]) == (b[1] - a[1]) * (q - a[0]) and a[0] < q < b[0]
                    for path in (lower, upper) for a, b in zip(path, path[1:]))
                self.assertTrue(on_a_side)
        self.assertEqual(fig.axes[0].get_ylabel(), "p − q")  # sheared by a0 = 1

    def test_euclid(self):
        fig = contfrac.plot.euclid(Fraction(355, 113))
        self.saved(fig, "euclid")
        sizes = {}
        for step in range(3):
            squares = by_gid(fig, f"square {step}")
            sizes[step] = {round(s.get_width() * 355) for s in squares}, len(squares)
        self.assertEqual(sizes, {0: ({113}, 3), 1: ({16}, 7), 2: ({1}, 16)})
        area = sum(s.get_width() * s.get_height() for step in range(3)
                   for s in by_gid(fig, f"square {step}"))
        self.assertAlmostEqual(area, 113 / 355)  # the squares tile the rectangle
        self.assertIn("3, 7, 16", fig.axes[0].get_title())
        self.assertIn("3×113", texts(fig))
        with self.assertRaises(ValueError):
            contfrac.plot.euclid((0, 5))

    def test_periods(self):
        fig = contfrac.plot.periods(2, 300)
        self.saved(fig, "periods")
        offsets = by_gid(fig, "periods")[0].get_offsets()
        self.assertEqual([(int(n), int(t)) for n, t in offsets],
                         [(n, sqrt_period(n)) for n in range(2, 301)])
        nearest = by_gid(contfrac.plot.periods(2, 50, kind="nearest"), "periods")[0]
        self.assertEqual([int(t) for _, t in nearest.get_offsets()],
                         [len(contfrac.sqrt(n, kind="nearest").period) for n in range(2, 51)])

    def test_gauss_kuzmin(self):
        terms = [3] + [1] * 50 + [2] * 30 + [15] * 20
        fig = contfrac.plot.gauss_kuzmin(terms, label="a made-up expansion")
        self.saved(fig, "gauss-kuzmin-made-up")
        bars = by_gid(fig, "shares")
        self.assertEqual([round(b.get_height(), 9) for b in bars],
                         [0.5, 0.3] + [0.0] * 8 + [0.2])
        law = by_gid(fig, "law")[0].get_ydata()
        self.assertAlmostEqual(law[0], math.log2(4 / 3))
        self.assertAlmostEqual(law[-1], math.log2(12 / 11))
        self.assertAlmostEqual(sum(law), 1.0)  # with the pooled share, the whole law
        self.assertEqual(set(by_gid(fig, "khinchin")[0].get_ydata()), {2.6854520010653064})
        mean = by_gid(fig, "mean")[0]
        self.assertEqual(mean.get_xdata()[-1], 100)
        self.assertAlmostEqual(mean.get_ydata()[-1],
                               math.exp((30 * math.log(2) + 20 * math.log(15)) / 100))
        fig = contfrac.plot.gauss_kuzmin("pi")
        self.saved(fig, "gauss-kuzmin")
        self.assertIn("2000 terms of pi", suptitle(fig))

    def test_matplotlib_only_for_a_picture(self):
        script = ("import sys, contfrac; contfrac.plot; contfrac.sqrt(7)._repr_latex_(); "
                  "assert 'matplotlib' not in sys.modules, 'imported early'; "
                  "contfrac.plot.periods(2, 5); assert 'matplotlib' in sys.modules")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=120, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    if matplotlib is None:
        print("matplotlib is not installed for", sys.executable, "- skipped")
        sys.exit(77)
    print("matplotlib", matplotlib.__version__, "under", sys.executable)
    unittest.main()
