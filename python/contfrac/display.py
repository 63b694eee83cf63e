"""Rich display in Jupyter: formulas in LaTeX, tables in HTML.

A ``Periodic``, an ``Expansion`` and a ``QuadraticIrrational`` show as formulas
(``_repr_latex_``); the answers of ``pell``, ``best_approximations`` and ``steps`` are lists
of the types below, lists in every other way, that show as tables (``_repr_html_``); and
``convergents_table`` makes the table of the convergents of a number.  An integer is shown
whole up to 60 digits and beyond by its first and last 16 digits and its digit count, as the
page of ``contfrac serve`` shows it; no integer is ever converted to decimal whole, so that
Python's limit on int-to-str conversion (4300 digits) is never met.

>>> from contfrac.display import number_text
>>> number_text(3**100)
'515377520732011331036461129765621272702107522001'
>>> number_text(-(10**100 + 7))
'-1000000000000000…0000000000000007 (101 digits)'
"""

from __future__ import annotations

import html
import math
from fractions import Fraction
from itertools import islice

# As the page: whole up to SHOWN characters; beyond, the first and last END digits.
SHOWN = 60
END = 16

# Rows a table lists; a longer one lists its first and last ROWS // 2.
ROWS = 40

# Terms a formula shows before it is cut with an ellipsis.
TERMS = 20


def number_ends(n: int) -> tuple[str, str, int]:
    """(head, tail, digits) of an int: its first and last END digits (the head with its
    sign) and its count of decimal digits, in time about linear in its size for the tail and
    that of one power of ten for the head: never the whole decimal conversion, quadratic in
    CPython and refused past 4300 digits."""
    sign = "-" if n < 0 else ""
    m = -n if n < 0 else n
    # The digit count is the guess from the bits, (bits - 1)·log10(2) + 1, or one more.
    guess = max(1, int((m.bit_length() - 1) * 0.30102999566398120) + 1)
    if guess <= SHOWN + END:
        s = str(m)
        return sign + s[:END], s[-END:], len(s)
    power = 10 ** (guess - END)
    top = m // power  # END or END + 1 digits
    if top >= 10**END:
        power *= 10
        top //= 10
        guess += 1
    return sign + str(top), str(m % 10**END).rjust(END, "0"), guess


def _whole(n: int):
    """str(n) for an int of at most SHOWN characters, else None."""
    if n.bit_length() > 4 * SHOWN:
        return None
    s = str(n)
    return s if len(s) <= SHOWN else None


def number_text(n: int) -> str:
    """An int as text, whole up to SHOWN characters, else head…tail (N digits)."""
    whole = _whole(n)
    if whole is not None:
        return whole
    head, tail, digits = number_ends(n)
    return f"{head}…{tail} ({digits:,} digits)"


def number_html(n: int) -> str:
    """An int as HTML: the page's span of a big number, its digit count in the title."""
    whole = _whole(n)
    if whole is not None:
        return f'<span class="num">{whole}</span>'
    head, tail, digits = number_ends(n)
    return (
        f'<span class="big" title="{digits} digits"><span class="digits">{head}…{tail}</span> '
        f'<span class="count">({digits:,} digits)</span></span>'
    )


def number_latex(n: int) -> str:
    """An int in LaTeX: whole, or its ends with \\ldots and its digit count beneath."""
    whole = _whole(n)
    if whole is not None:
        return whole
    head, tail, digits = number_ends(n)
    return rf"\underbrace{{{head}\ldots{tail}}}_{{{digits:,}\text{{ digits}}}}".replace(",", "{,}")


def terms_latex(preperiod, period=(), kind="regular", more=False) -> str:
    """[a0; a1, ..., \\overline{b1, ..., bT}] in LaTeX, cut after about TERMS terms; a kind
    other than regular is named beneath."""
    shown_pre = list(islice(preperiod, TERMS + 1))
    room = max(TERMS - len(shown_pre), 1)
    shown_period = list(islice(period, room + 1))
    parts = [number_latex(a) for a in shown_pre[:TERMS]]
    if len(shown_pre) > TERMS or more:
        parts.append(r"\ldots")
    elif shown_period:
        inner = ", ".join(number_latex(b) for b in shown_period[:room])
        if len(shown_period) > room:
            inner += r", \ldots"
        parts.append(r"\overline{" + inner + "}")
    if not parts:
        body = "[\\,]"
    elif len(parts) == 1:
        body = "[" + parts[0] + "]"
    else:
        body = "[" + parts[0] + "; " + ", ".join(parts[1:]) + "]"
    if kind != "regular":
        body += r"_{\text{" + kind + "}}"
    return "$" + body + "$"


def quadratic_latex(p: int, b: int, d: int, q: int) -> str:
    """(p + b√d)/q in LaTeX."""
    size = -b if b < 0 else b
    root = (number_latex(size) if size != 1 else "") + r"\sqrt{" + number_latex(d) + "}"
    if p:
        top = number_latex(p) + (" - " if b < 0 else " + ") + root
    else:
        top = ("-" if b < 0 else "") + root
    return f"${top}$" if q == 1 else r"$\frac{" + top + "}{" + number_latex(q) + "}$"


def _scientific(f: Fraction, figures=3) -> str:
    """A positive rational as 2.67e-7, from logs of its ints (of any size)."""
    if f == 0:
        return "0"
    e = math.floor(math.log10(f.numerator) - math.log10(f.denominator))
    # The mantissa exactly, from the rational scaled by 10^-e, then rounded.
    scaled = f / Fraction(10) ** e
    if scaled >= 10:
        scaled, e = scaled / 10, e + 1
    elif scaled < 1:
        scaled, e = scaled * 10, e - 1
    m = round(scaled * 10 ** (figures - 1))
    if m >= 10**figures:
        m, e = m // 10, e + 1
    digits = str(m)
    return f"{digits[0]}.{digits[1:]}e{e}"


def _table(headers, rows, caption, total=None, note=""):
    """The page's table: a caption, a header row, a row each; huge tables listed by their
    first and last ROWS // 2 rows."""
    total = len(rows) if total is None else total
    out = ['<table class="contfrac">']
    if caption:
        out.append(f"<caption>{html.escape(caption)}</caption>")
    out.append(
        "<thead><tr>" + "".join(f'<th scope="col">{html.escape(h)}</th>' for h in headers)
        + "</tr></thead><tbody>"
    )
    for row in rows:
        if row is None:
            out.append(f'<tr><td colspan="{len(headers)}">…</td></tr>')
            continue
        out.append("<tr>" + "".join(f"<td>{cell}</td>" for cell in row) + "</tr>")
    out.append("</tbody></table>")
    if note:
        out.append(f"<p>{html.escape(note)}</p>")
    return "".join(out)


def _listed(count):
    """The indices a table lists of count rows, None where it skips."""
    if count <= ROWS:
        return list(range(count))
    half = ROWS // 2
    return list(range(half)) + [None] + list(range(count - half, count))


def _listed_note(count):
    return f"The first and last {ROWS // 2} of {count:,} rows are listed." if count > ROWS else ""


class Solutions(list[tuple[int, int]]):
    """Solutions (x, y) of x² − n·y² = k, as ``pell`` gives them: a list of pairs that shows
    as a table, x² − n·y² worked out beside each."""

    def __init__(self, pairs=(), n=None, k=1):
        super().__init__(pairs)
        self.n, self.k = n, k

    def _repr_html_(self):
        n = self.n
        # Worked out below a million bits, a fraction of a second; beyond, left out.
        rows = []
        for i in _listed(len(self)):
            if i is None:
                rows.append(None)
                continue
            x, y = self[i]
            if x.bit_length() < 1 << 20:
                norm = x * x - n * y * y
                check = number_html(norm) + (" ✓" if norm == self.k else " ✗")
            else:
                check = "(not worked out)"
            rows.append([str(i + 1), number_html(x), number_html(y), check])
        return _table(
            ["", "x", "y", f"x² − {number_text(n)}·y²"],
            rows,
            f"solutions of x² − {number_text(n)}·y² = {self.k}",
            note=_listed_note(len(self)),
        )


def _convergent_index(pairs):
    """The index k of the convergent each best approximation belongs to: a convergent its
    own, a semiconvergent that of the convergent it leads to.  The first is c1 rather than
    c0 when the second is below it: then a1 = 1 and c1 = a0 + 1 comes first."""
    k = 0
    if len(pairs) > 1 and pairs[0][0].denominator == 1 and pairs[1][0] < pairs[0][0]:
        k = 1
    out = []
    for _, kind in pairs:
        out.append(k)
        if kind == "convergent":
            k += 1
    return out


class BestApproximations(list[tuple[Fraction, str]]):
    """(Fraction, kind) pairs, as ``best_approximations`` gives them: a list that shows as a
    table, with each one's error against x and its side."""

    def __init__(self, pairs=(), x=None):
        super().__init__(pairs)
        self.x = x

    def _repr_html_(self):
        from . import approx

        # A reference far closer than any fraction listed: within 1/D of x with
        # D = 10^9·q², q the largest denominator listed, so that each error shown (at least
        # about 1/q² apart from an exact hit) is good to its three figures.
        q_max = max((f.denominator for f, _ in self), default=1)
        bound = 10**9 * q_max * q_max
        ref = approx(self.x, bound) if self.x is not None else None
        rows = []
        index = _convergent_index(self)
        for i in _listed(len(self)):
            if i is None:
                rows.append(None)
                continue
            f, kind = self[i]
            k = index[i]
            what = f"convergent c{k}" if kind == "convergent" else f"semiconvergent (toward c{k})"
            if ref is None:
                error, side = "", ""
            else:
                gap = abs(f - ref)
                if gap == 0 and not isinstance(self.x, str):
                    error, side = "0 (exact)", "equal"  # a rational x, which is its own reference
                elif gap * bound < 1000:
                    error, side = f"< {_scientific(Fraction(1000, bound), 1)}", ""
                else:
                    error, side = _scientific(gap), "below" if f < ref else "above"
            rows.append(
                [number_html(f.numerator), number_html(f.denominator), what, error, side]
            )
        return _table(
            ["p", "q", "kind", "|x − p/q|", "side"],
            rows,
            "best approximations" + (f" of {self.x}" if isinstance(self.x, str) else ""),
            note=_listed_note(len(self)),
        )


class SqrtSteps(list[tuple[int, int, int, int, int, int, int]]):
    """One period of √n step by step, rows (k, a, P, Q, p, q, norm) as ``steps(n)`` gives
    them: a list that shows as the page's table."""

    def __init__(self, rows=(), n=None):
        super().__init__(rows)
        self.n = n

    def _repr_html_(self):
        rows = []
        for i in _listed(len(self)):
            if i is None:
                rows.append(None)
                continue
            k, a, P, Q, p, q, norm = self[i]
            rows.append([str(k)] + [number_html(v) for v in (P, Q, a, p, q, norm)])
        n = number_text(self.n)
        return _table(
            ["k", "Pₖ", "Qₖ", "aₖ", "pₖ", "qₖ", f"pₖ² − {n}·qₖ²"],
            rows,
            f"one period of √{n}, step by step: xₖ = (√{n} + Pₖ)/Qₖ, aₖ its integer part",
            note=_listed_note(len(self)),
        )


class EuclidSteps(list[tuple[int, int, int, int, int, int, int]]):
    """Euclid's divisions of a fraction, rows (k, dividend, a, divisor, remainder, p, q) as
    ``steps(q)`` gives them: a list that shows as the page's table."""

    def _repr_html_(self):
        rows = []
        for i in _listed(len(self)):
            if i is None:
                rows.append(None)
                continue
            k, dividend, a, divisor, remainder, p, q = self[i]
            sign = " − " if remainder < 0 else " + "
            division = (
                f"{number_html(dividend)} = {number_html(a)}·{number_html(divisor)}{sign}"
                f"{number_html(abs(remainder))}"
            )
            rows.append([str(k), division, number_html(a), number_html(p), number_html(q)])
        caption = "Euclid's divisions"
        if self:
            first, last = self[0], self[-1]
            caption += f" of {number_text(first[1])}/{number_text(first[3])}, gcd {number_text(abs(last[3]))}"
        return _table(["k", "division", "aₖ", "pₖ", "qₖ"], rows, caption,
                      note=_listed_note(len(self)))


class ConvergentTable(list[tuple[int, int, Fraction]]):
    """Rows (k, a_k, p_k/q_k) of the convergents of a number, from ``convergents_table``: a
    list that shows as the page's table, each convergent's error against x and its side."""

    def __init__(self, rows=(), reference=None, exact=False, kind="regular"):
        super().__init__(rows)
        self.reference, self.exact, self.kind = reference, exact, kind

    def _repr_html_(self):
        ref = self.reference
        rows = []
        for i in _listed(len(self)):
            if i is None:
                rows.append(None)
                continue
            k, a, c = self[i]
            gap = abs(c - ref)
            error = "0 (exact)" if gap == 0 else _scientific(gap)
            side = "equal" if gap == 0 else "below" if c < ref else "above"
            rows.append(
                [str(k), number_html(a), number_html(c.numerator), number_html(c.denominator),
                 error, side]
            )
        note = (
            "Errors are exact." if self.exact else
            "Errors are against a convergent far beyond those listed, in exact rational "
            "arithmetic."
        )
        return _table(
            ["k", "aₖ", "pₖ", "qₖ", "|x − pₖ/qₖ|", "side"],
            rows,
            "the convergents pₖ/qₖ" + ("" if self.kind == "regular" else f", {self.kind}"),
            note=note + (" " + _listed_note(len(self)) if len(self) > ROWS else ""),
        )


def convergents_table(x, count=12, *, kind="regular") -> ConvergentTable:
    """The first ``count`` convergents of x with their terms, as a table in Jupyter: x is a
    string of the expression language, a rational, a ``Periodic`` or a list of terms.

    >>> t = convergents_table('pi', 4)
    >>> t
    [(0, 3, Fraction(3, 1)), (1, 7, Fraction(22, 7)), (2, 15, Fraction(333, 106)), (3, 1, Fraction(355, 113))]
    >>> float(t.reference)
    3.141592653589793
    """
    from . import Periodic, convergents, real, value

    count = max(0, int(count))
    # Terms well beyond those listed: their last convergent is the reference, within
    # 1/q_ref² of x, while each listed one is about 1/q_k² from it.
    far = 2 * count + 20
    if isinstance(x, Periodic):
        kind = x.kind
        terms = list(islice(iter(x), far))
        exact = not x.period
    elif isinstance(x, (list, tuple)):
        terms, exact = list(x), True
    else:
        terms = real(x, far, kind=kind)
        exact = len(terms) < far
    fractions = list(convergents(terms, kind=kind))
    reference = fractions[-1] if fractions else Fraction(0)
    if exact and isinstance(x, Periodic) and not x.period:
        reference = value(x)
    rows = [(k, terms[k], fractions[k]) for k in range(min(count, len(fractions)))]
    return ConvergentTable(rows, reference, exact, kind)
