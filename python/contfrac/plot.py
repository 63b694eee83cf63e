"""The six pictures of the page of ``contfrac serve``, drawn with matplotlib, which is imported
only when a picture is asked for.  Each returns a ``matplotlib.figure.Figure`` (made without
pyplot, so that it is shown once, as a cell's value, in Jupyter) with axes, their labels and
a title; ``fig.savefig("x.png")`` writes it.

- ``number_line(x)``: the convergents on the number line, each row the interval between two
  consecutive ones, magnified row by row;
- ``error(x)``: |x − p/q| against q for each convergent, log–log, beside 1/q² and 1/(√5·q²);
- ``lattice(x)``: Klein's polygons, whose vertices are the convergents;
- ``euclid(q)``: Euclid's rectangle for a fraction, cut into squares, a_k of each size;
- ``periods(a, b)``: the period length of √N for N = a … b;
- ``gauss_kuzmin(x)``: the shares of the terms against the Gauss–Kuzmin law, and their running
  geometric mean against Khinchin's constant.

x is a string of the expression language, a rational, a ``Periodic`` or a list of terms.
Integers stay exact until a coordinate is taken: a position on a row is the exact rational
(p·q_k − p_k·q)·q_{k+1}/q, an error the log of an exact rational.
"""

from __future__ import annotations

import math
from fractions import Fraction
from itertools import islice

BELOW, ABOVE, ACCENT = "#1f7a3d", "#b3261e", "#1f5fbf"
KHINCHIN = 2.6854520010653064


def gauss_kuzmin_law(k: int) -> float:
    """The share −log2(1 − 1/(k+1)²) of the term k among the terms of almost every real."""
    return -math.log2(1 - 1 / ((k + 1) * (k + 1)))


_picture_class = None


def _figure(width=6.4, height=4.0):
    """A Figure that Jupyter shows as a PNG even where pyplot's inline support was never
    set up: made without pyplot, it is shown once, as the value of its cell."""
    global _picture_class
    if _picture_class is None:
        import io

        from matplotlib.figure import Figure

        class Picture(Figure):
            def _repr_png_(self):
                out = io.BytesIO()
                self.savefig(out, format="png", dpi=100)
                return out.getvalue()

        _picture_class = Picture
    return _picture_class(figsize=(width, height), layout="constrained")


def _short(v: int) -> str:
    s = str(v) if v.bit_length() < 200 else None
    if s is not None and len(s) <= 12:
        return s
    from .display import number_ends

    head, _, digits = number_ends(v)
    return f"{head[:5]}…({digits})"


def _label(x, label):
    if label is not None:
        return label
    if isinstance(x, str):
        return x
    if isinstance(x, Fraction):
        return f"{x.numerator}/{x.denominator}"
    return repr(x) if not isinstance(x, list) else "[" + ", ".join(map(str, x[:6])) + (", …]" if len(x) > 6 else "]")


def _terms(x, count, kind="regular"):
    """(terms, exact): count terms of x, or all of a finite one; exact when they are all."""
    from . import Periodic, real

    if isinstance(x, Periodic):
        return list(islice(iter(x), count)), not x.period
    if isinstance(x, list):
        return list(x), True
    terms = real(x, count, kind=kind)
    return terms, len(terms) < count


def _convergents(terms, kind="regular"):
    from . import convergents

    return list(convergents(terms, kind=kind))


def _log10(f: Fraction) -> float:
    return math.log10(f.numerator) - math.log10(f.denominator)


def number_line(x, count: int = 8, *, label: str | None = None):
    """The convergents of x on the number line: row k is the interval between c_k and
    c_{k+1}, which holds x (dashed) and every later convergent; the shaded part of a row,
    between c_{k+1} and c_{k+2}, is the next row, magnified by the factor at its right.
    Even convergents (green) lie below x, odd ones (red) above."""
    terms, exact = _terms(x, 2 * count + 20)
    convs = _convergents(terms)
    if len(convs) < 2:
        raise ValueError("the number line needs two convergents: x is an integer")
    ref = convs[-1]
    rows = min(len(convs) - 1, count - 1)
    fig = _figure(6.4, 0.5 + 0.75 * rows)
    ax = fig.add_subplot()

    def at(k, c):
        """The position of c on row k, 0 at the lower end and 1 at the upper."""
        lo, hi = sorted((convs[k], convs[k + 1]))
        return float((c - lo) / (hi - lo))

    for k in range(rows):
        y = -k
        ax.plot([0, 1], [y, y], color="#8892a6", linewidth=5, alpha=0.5, solid_capstyle="butt")
        for j in (k, k + 1):
            t = at(k, convs[j])
            colour = BELOW if j % 2 == 0 else ABOVE
            ax.plot([t, t], [y - 0.18, y + 0.18], color=colour, linewidth=2, gid=f"c{j}")
            c = convs[j]
            ax.text(t, y + 0.22, f"c{j} = {_short(c.numerator)}/{_short(c.denominator)}",
                    color=colour, fontsize=8, ha="left" if t < 0.5 else "right", va="bottom")
        t = at(k, ref)
        ax.plot([t, t], [y - 0.26, y + 0.26], color=ACCENT, linewidth=1.2,
                linestyle=(0, (3, 2)), gid="x")
        if k == 0:
            ax.text(t, y - 0.3, "x", color=ACCENT, fontsize=10, fontweight="bold",
                    ha="center", va="top")
        if k + 1 < rows:
            a, b = sorted((at(k, convs[k + 1]), at(k, convs[k + 2])))
            ax.fill_between([a, max(b, a + 0.002)], y - 0.1, y + 0.1, color="#f0a500",
                            alpha=0.5, linewidth=0, gid="next")
            ax.plot([a, 0], [y - 0.12, y - 0.88], color="#c2c8d3", linestyle=":", linewidth=1)
            ax.plot([b, 1], [y - 0.12, y - 0.88], color="#c2c8d3", linestyle=":", linewidth=1)
            zoom = convs[k + 2].denominator / convs[k].denominator
            ax.text(1.06, y - 0.5, f"×{zoom:.1e}" if zoom >= 1e6 else f"×{round(zoom, 1):g}",
                    fontsize=8, color="#5b6475", ha="center", va="center")
    ax.set_xlim(-0.02, 1.12)
    ax.set_ylim(-rows + 0.5, 0.6)
    ax.set_yticks([-k for k in range(rows)], [f"row {k}" for k in range(rows)])
    ax.set_xticks([0, 1], ["lower end", "upper end"])
    ax.set_xlabel("position in the interval between c_k and c_{k+1}")
    ax.set_ylabel("row k")
    ax.set_title(f"Convergents of {_label(x, label)} on the number line")
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)
    return fig


def error(x, count: int = 30, *, kind: str = "regular", label: str | None = None):
    """|x − p/q| against q for each convergent of x of the kind, on log–log axes, beside
    the lines 1/q² and 1/(√5·q²): every regular convergent lies under 1/q², and infinitely
    many under Hurwitz's 1/(√5·q²).  Green below x, red above."""
    terms, exact = _terms(x, count + 40, kind)
    convs = _convergents(terms, kind)
    ref = convs[-1]
    shown = convs[: len(convs) if exact else count]
    pts = [(c.denominator, abs(c - ref), c < ref) for c in shown if c != ref]
    if not pts:
        raise ValueError("no convergent differs from x: x is an integer")
    fig = _figure()
    ax = fig.add_subplot()
    ax.set_xscale("log")
    ax.set_yscale("log")
    qs = [float(q) if q.bit_length() < 1000 else math.inf for q, _, _ in pts]
    errs = [10.0 ** _log10(e) for _, e, _ in pts]
    below = [(q, e) for q, e, (_, _, b) in zip(qs, errs, pts) if b]
    above = [(q, e) for q, e, (_, _, b) in zip(qs, errs, pts) if not b]
    q_hi = max(qs) * 1.5
    line_q = [1.0, q_hi]
    ax.plot(line_q, [1 / q**2 for q in line_q], color="#6b7280", linestyle="--", label="1/q²",
            gid="1/q²")
    ax.plot(line_q, [1 / (math.sqrt(5) * q**2) for q in line_q], color="#a16207",
            linestyle=":", label="1/(√5·q²)", gid="hurwitz")
    if below:
        ax.scatter(*zip(*below), color=BELOW, s=22, zorder=3, label="convergents below x",
                   gid="below")
    if above:
        ax.scatter(*zip(*above), color=ABOVE, s=22, zorder=3, label="convergents above x",
                   gid="above")
    ax.set_xlabel("denominator q (log scale)")
    ax.set_ylabel("|x − p/q| (log scale)")
    what = "convergent" if kind == "regular" else f"{kind} convergent"
    ax.set_title(f"Error of each {what} of {_label(x, label)}")
    ax.legend(loc="lower left", fontsize=8)
    return fig


def lattice(x, *, label: str | None = None):
    """Klein's polygons: the integer points (q, p − a0·q) near the line of slope x − a0 (the
    shear keeps the lattice), the convergents the vertices of the polygon below the line
    (even, green) and of the one above it (odd, red, from (0, 1)), the semiconvergents
    (open circles) on their sides."""
    terms, _ = _terms(x, 60)
    if len(terms) < 2:
        raise ValueError("Klein's polygons need two terms: x is an integer")
    a0 = terms[0]
    shifted = [0] + list(terms[1:])
    convs = _convergents(shifted)  # of x − a0
    # The window: q up to 30, or up to q of c2 when that is further.
    q_max = max(30, convs[min(2, len(convs) - 1)].denominator)
    q_max = min(q_max, 400)
    vertices = [(c.denominator, c.numerator, k) for k, c in enumerate(convs)]
    slope = float(convs[-1])
    fig = _figure(6.4, 4.4)
    ax = fig.add_subplot()
    points = [(q, p) for q in range(q_max + 1)
              for p in range(max(0, math.floor(slope * q) - 2), math.ceil(slope * q) + 3)]
    ax.scatter([q for q, _ in points], [p for _, p in points], s=4, color="#9aa3b2",
               gid="lattice")
    ax.plot([0, q_max + 0.5], [0, slope * (q_max + 0.5)], color=ACCENT, linewidth=1.2,
            gid="line", label="p = (x − a₀)·q")

    def sail(parity, seed):
        inside = [v for v in vertices if v[2] % 2 == parity and v[0] <= q_max]
        path = ([seed] if seed else []) + [(q, p) for q, p, _ in inside]
        later = [v for v in vertices if v[2] % 2 == parity and v[0] > q_max]
        if later and path:
            (q0, p0), (q1, p1, _) = path[-1], later[0]
            edge = q_max + 0.5
            path.append((edge, p0 + (edge - q0) * (p1 - p0) / (q1 - q0)))
        return path, inside

    lower, lower_v = sail(0, None)
    upper, upper_v = sail(1, (0, 1))
    ax.plot(*zip(*lower), color=BELOW, linewidth=2, gid="lower polygon",
            label="polygon below: even convergents")
    ax.plot(*zip(*upper), color=ABOVE, linewidth=2, gid="upper polygon",
            label="polygon above: odd convergents")
    ax.scatter([0], [1], color=ABOVE, s=30, zorder=3)
    semis = []
    for k in range(2, len(shifted)):
        h2, h1 = convs[k - 2], convs[k - 1]
        for j in range(1, min(shifted[k], 400)):
            q = h2.denominator + j * h1.denominator
            if q > q_max:
                break
            semis.append((q, h2.numerator + j * h1.numerator, k))
    if semis:
        ax.scatter([q for q, _, _ in semis], [p for _, p, _ in semis], s=26, facecolors="white",
                   edgecolors=[BELOW if k % 2 == 0 else ABOVE for _, _, k in semis],
                   zorder=3, gid="semiconvergents", label="semiconvergents")
    for q, p, k in lower_v + upper_v:
        colour = BELOW if k % 2 == 0 else ABOVE
        ax.scatter([q], [p], color=colour, s=30, zorder=4, gid=f"c{k}")
        ax.annotate(f"c{k}", (q, p), xytext=(4, -10 if k % 2 == 0 else 4),
                    textcoords="offset points", color=colour, fontsize=8)
    ax.set_xlim(0, q_max + 0.5)
    ax.set_ylim(0, max(1, slope * q_max) + 1.3)
    ax.set_xlabel("q")
    ax.set_ylabel("p" if a0 == 0 else f"p {'+' if a0 < 0 else '−'} {abs(a0) if abs(a0) != 1 else ''}q")
    ax.set_title(f"Klein's polygons of {_label(x, label)}")
    ax.legend(loc="upper left", fontsize=8)
    return fig


def euclid(q, *, label: str | None = None):
    """Euclid's rectangle of a fraction p/q (a ``numbers.Rational`` or a pair (p, q)):
    |p| × |q| cut into the largest squares that fit, again and again; the number of squares
    of each size is a term of the expansion of the larger over the smaller."""
    from . import _fraction_parts

    num, den = _fraction_parts(q, "q")
    a, b = abs(num), abs(den)
    if a == 0 or b == 0:
        raise ValueError("Euclid's rectangle needs two sides that are not 0")
    W, H = max(a, b), min(a, b)
    fig = _figure(6.4, max(1.6, 0.6 + 5.0 * H / W))
    ax = fig.add_subplot()
    ax.set_aspect("equal")
    from matplotlib.patches import Rectangle

    colours = ["#dbe7fb", "#fbe3d6", "#dff3e4", "#f4e7fb", "#fbf4d2", "#e0f4f7"]
    # The remaining rectangle (x, y, w, h) in exact ints, drawn as fractions of the long side.
    x, y, w, h = 0, 0, W, H
    step, drawn, counts = 0, 0, []
    while w > 0 and h > 0 and drawn < 400:
        horizontal = w >= h
        side = h if horizontal else w
        count = (w if horizontal else h) // side
        counts.append(count)
        if side * 1000 < W:
            break
        for i in range(min(count, 60)):
            X, Y = (x + i * side, y) if horizontal else (x, y + i * side)
            ax.add_patch(Rectangle((X / W, Y / W), side / W, side / W,
                                   facecolor=colours[step % len(colours)], edgecolor="#555",
                                   linewidth=0.8, gid=f"square {step}"))
            drawn += 1
        if side / W > 0.06:
            text = f"{_short(count)}×{_short(side)}" if count > 1 else _short(side)
            ax.text((x + side / 2) / W, (y + side / 2) / W, text, ha="center", va="center",
                    fontsize=min(11, 60 * side / W + 5))
        if horizontal:
            x, w = x + count * side, w - count * side
        else:
            y, h = y + count * side, h - count * side
        step += 1
    ax.add_patch(Rectangle((0, 0), 1, H / W, fill=False, edgecolor="#333", linewidth=1.5,
                           gid="frame"))
    ax.set_xlim(-0.01, 1.01)
    ax.set_ylim(H / W + 0.01, -0.01)  # the first squares at the top left, as on the page
    ax.set_xlabel(f"the long side, {_short(W)}")
    ax.set_ylabel(f"the short side, {_short(H)}")
    ax.set_xticks([])
    ax.set_yticks([])
    name = label or f"{num}/{den}"
    ax.set_title(f"Euclid's rectangle of {name}: {', '.join(map(_short, counts))} squares")
    return fig


def periods(a: int, b: int, *, kind: str = "regular"):
    """The period length T of the continued fraction of √N (of the kind) for every N in
    a … b, 0 for a square."""
    from . import sqrt

    if not 0 <= a <= b or b - a > 10**6:
        raise ValueError("periods takes 0 <= a <= b with at most a million N")
    ns = list(range(a, b + 1))
    ts = [len(sqrt(n, kind=kind).period) for n in ns]
    fig = _figure()
    ax = fig.add_subplot()
    ax.scatter(ns, ts, s=2 if len(ns) > 2000 else 6, color=ACCENT, linewidths=0,
               gid="periods", label="period T")
    ax.set_xlabel("N")
    ax.set_ylabel("period T")
    of = "√N" if kind == "regular" else f"√N, {kind}"
    ax.set_title(f"Period length of {of}, N = {a} … {b}")
    ax.set_ylim(bottom=0)
    return fig


def gauss_kuzmin(x, terms: int = 2000, *, label: str | None = None):
    """Two panels of the terms a1 … an of x: the share of each value beside the Gauss–Kuzmin
    law −log2(1 − 1/(k+1)²) that almost every real follows (values of 11 and more pooled,
    log2(12/11)), and the running geometric mean (a1·…·an)^(1/n) against Khinchin's constant
    K₀, its limit for almost every real."""
    found, _ = _terms(x, terms + 1)
    a = [abs(t) for t in found[1:]]
    n = len(a)
    if n == 0:
        raise ValueError("no term after a0 to count")
    counts = [0] * 11
    for t in a:
        counts[min(t, 11) - 1] += 1
    shares = [c / n for c in counts]
    law = [gauss_kuzmin_law(k) for k in range(1, 11)] + [math.log2(12 / 11)]
    fig = _figure(9.6, 4.0)
    left, right = fig.subplots(1, 2)
    ticks = [str(k) for k in range(1, 11)] + ["≥ 11"]
    left.bar(range(1, 12), shares, color=ACCENT, gid="shares", label=f"share among {n} terms")
    left.plot(range(1, 12), law, color=ABOVE, marker="o", markersize=4, gid="law",
              label="Gauss–Kuzmin law")
    left.set_xticks(range(1, 12), ticks)
    left.set_xlabel("term value k")
    left.set_ylabel("share")
    left.set_title("Terms against the Gauss–Kuzmin law")
    left.legend(fontsize=8)
    step = max(1, n // 400)
    xs, ys, log_sum = [], [], 0.0
    for i, t in enumerate(a):
        log_sum += math.log(t)
        if i % step == 0 or i == n - 1:
            xs.append(i + 1)
            ys.append(math.exp(log_sum / (i + 1)))
    right.plot(xs, ys, color=ACCENT, linewidth=1.4, gid="mean",
               label="geometric mean of the first n terms")
    right.plot([1, n], [KHINCHIN, KHINCHIN], color=ABOVE, linestyle="--", gid="khinchin",
               label=f"Khinchin's K₀ ≈ {KHINCHIN:.6f}")
    right.set_xscale("log")
    right.set_xlabel("n (log scale)")
    right.set_ylabel("geometric mean")
    right.set_title("Geometric mean against Khinchin's constant")
    right.legend(fontsize=8)
    fig.suptitle(f"The statistics of {n} terms of {_label(x, label)}")
    return fig
