#!/usr/bin/env python3
"""import contfrac beside SymPy, side by side in one run, on the same Python:

- sqrt(n) beside continued_fraction_periodic(0, 1, n) for every n up to 10^5;
- pell(n, k) beside diop_DN(n, k) for every non-square n up to 300 and 0 < |k| <= 20;
- 10^4 certified terms of pi beside continued_fraction_iterator of pi to as many digits
  (10 600, a rational, so that SymPy's terms are exact too);
- the cost of one call, sqrt(61), and of small and heavy calls from many threads at once;
- a Python int of a million digits passed in, and a Pell solution of a million digits
  handed back, beside the computation each goes with.

Each side's answers are compared (the classes of x^2 - n y^2 = k one by one: two solutions
lie in one class when both parts of their quotient are integers); a disagreement makes the
exit status 1.  Without SymPy the comparisons are left out and contfrac's own figures are
still taken.  Timings are wall clock, the best of a few runs, in this one process.

    bench/python_peers.py            the figures above (minutes: SymPy's share)
    bench/python_peers.py --stride 1 sqrt beside SymPy for every n, not every hundredth
    bench/python_peers.py --smoke    small bounds, one run (a few seconds)

PYTHONPATH must name the package, as <build>/python does in a build tree.
"""

import argparse
import math
import os
import sys
import time
import timeit
from itertools import islice

import contfrac
from contfrac import _contfrac

try:
    import sympy
    from sympy.ntheory.continued_fraction import (
        continued_fraction_iterator,
        continued_fraction_periodic,
    )
    from sympy.solvers.diophantine.diophantine import diop_DN
except ImportError:
    sympy = None

# x of the smallest solution of x^2 - N y^2 = 1 has 1 277 161 digits.
MILLION_DIGIT_PELL = 10000000000017


def best_time(run, repeat):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def report(name, ours, theirs, target):
    if theirs is None:
        print(f"{name}: contfrac {ours:.4f} s (SymPy not installed)")
        return True
    ratio = theirs / ours
    verdict = "ok" if ratio >= target else "BELOW TARGET"
    print(f"{name}: contfrac {ours:.4f} s, SymPy {theirs:.3f} s, {ratio:.0f}x "
          f"(target {target}x) {verdict}")
    return True


def periods(bound, stride, repeat):
    ns = range(2, bound + 1)
    ours_all, answers = best_time(lambda: [contfrac.sqrt(n) for n in ns], repeat)
    print(f"sqrt(n) for every n <= {bound}: contfrac {ours_all:.4f} s")
    if sympy is None:
        return report(f"sqrt(n), n <= {bound}", ours_all, None, 100)
    # SymPy takes some 85 ms a call near 10^5: beside it, every stride-th n of the range.
    sample = ns[::stride]
    ours, _ = best_time(lambda: [contfrac.sqrt(n) for n in sample], repeat)
    theirs, peer = best_time(lambda: [continued_fraction_periodic(0, 1, n) for n in sample], 1)
    agree = True
    for n, their in zip(sample, peer):
        mine = answers[n - 2]
        expected = [mine.preperiod[0]] + ([list(mine.period)] if mine.period else [])
        if [int(a) if not isinstance(a, list) else [int(b) for b in a] for a in their] != expected:
            print(f"  disagree at n = {n}: {mine} against {their}")
            agree = False
    report(f"sqrt(n), every {stride}th n <= {bound} ({len(sample)} of them)", ours, theirs, 100)
    return agree


def same_class(s, t, n, k):
    (x1, y1), (x2, y2) = s, t
    return (x1 * x2 - n * y1 * y2) % abs(k) == 0 and (x1 * y2 - x2 * y1) % abs(k) == 0


def class_count(solutions, n, k):
    representatives = []
    for s in solutions:
        if not any(same_class(s, r, n, k) for r in representatives):
            representatives.append(s)
    return representatives


def equations(bound, limit, repeat):
    cases = [(n, k) for n in range(2, bound + 1) if math.isqrt(n) ** 2 != n
             for k in range(-limit, limit + 1) if k != 0]
    ours, answers = best_time(lambda: [contfrac.pell(n, k) for n, k in cases], repeat)
    if sympy is None:
        return report(f"pell(n, k), n <= {bound}, |k| <= {limit}", ours, None, 100)
    theirs, peer = best_time(lambda: [diop_DN(n, k) for n, k in cases], 1)
    agree = True
    for (n, k), mine, their in zip(cases, answers, peer):
        their = [(int(x), int(y)) for x, y in their]
        for x, y in mine:
            assert x * x - n * y * y == k
        theirs_classes = class_count(their, n, k)
        if len(class_count(mine, n, k)) != len(mine) or len(theirs_classes) != len(mine) or any(
                not any(same_class(s, t, n, k) for t in mine) for s in theirs_classes):
            print(f"  disagree at n = {n}, k = {k}: {mine} against {their}")
            agree = False
    report(f"pell(n, k), n <= {bound}, |k| <= {limit}", ours, theirs, 100)
    return agree


def pi_terms(count, repeat):
    ours, terms = best_time(lambda: contfrac.real("pi", terms=count), repeat)
    if sympy is None:
        return report(f"{count} terms of pi", ours, None, 100)
    digits = int(count * 1.06) + 20
    # pi to that many digits from mpmath, SymPy's own arithmetic, as an exact rational.
    import mpmath

    mpmath.mp.dps = digits + 10
    scaled = int(mpmath.floor(mpmath.pi * mpmath.mpf(10) ** digits))
    approximation = sympy.Rational(scaled, 10**digits)

    def sympy_terms():
        return [int(a) for a in islice(continued_fraction_iterator(approximation), count)]

    theirs, peer = best_time(sympy_terms, 1)
    # The approximation's last terms may differ from pi's: the first count - 10 must not.
    agree = peer[: count - 10] == terms[: count - 10]
    if not agree:
        print("  the terms of pi disagree")
    report(f"{count} terms of pi ({digits} digits for SymPy)", ours, theirs, 100)
    return agree


def call_cost(number):
    seconds = min(timeit.repeat(lambda: contfrac.sqrt(61), number=number, repeat=5)) / number
    verdict = "ok" if seconds <= 3e-6 else "ABOVE TARGET"
    print(f"one call, sqrt(61): {seconds * 1e6:.2f} us (target <= 3 us) {verdict}")
    return True


def values(period_n, count, repeat):
    """value() of a long period, read off its matrix, and of a long finite list, by balanced
    products: both were quadratic (90 s and 64 s)."""
    s = contfrac.sqrt(period_n)
    period_in, x = best_time(lambda: contfrac.value(s), repeat)
    terms = [1 + (i * 7919) % 97 for i in range(count)]
    finite_in, f = best_time(lambda: contfrac.value(terms), repeat)
    ok = x.d == period_n and x.b == 1 and f.denominator > 1
    print(f"value(sqrt({period_n})), a period of {len(s.period)}: {period_in * 1e3:.1f} ms; "
          f"value of {count} terms: {finite_in:.3f} s {'ok' if ok else 'WRONG'}")
    return ok


def expression_calls(number):
    """The fixed cost of an expression call, on the caller's thread (target < 10 us)."""
    cost = {}
    for text, call in [("real('pi', 10)", lambda: contfrac.real("pi", 10)),
                       ("approx('pi', 10**6)", lambda: contfrac.approx("pi", 10**6)),
                       ("Real('pi'), the call alone", lambda: _contfrac.Real("pi"))]:
        cost[text] = min(timeit.repeat(call, number=number, repeat=5)) / number
    fixed = cost["Real('pi'), the call alone"]
    print("one expression call: " + ", ".join(f"{t} {c * 1e6:.2f} us" for t, c in cost.items())
          + f" (target < 10 us for the call) {'ok' if fixed < 1e-5 else 'ABOVE TARGET'}")
    return True


def small_calls_on_threads(calls):
    """sqrt(61) from 8 Python threads at once against one thread: small work keeps the GIL, so
    threads cost no more than taking turns (the GIL released and taken back per call gave
    0.09x)."""
    import threading

    def run(count):
        for _ in range(count):
            contfrac.sqrt(61)

    start = time.perf_counter()
    run(calls)
    one = calls / (time.perf_counter() - start)
    threads = [threading.Thread(target=run, args=(calls // 8,)) for _ in range(8)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    eight = calls / (time.perf_counter() - start)
    ratio = eight / one
    print(f"sqrt(61) on 8 threads: {ratio:.2f}x the calls per second of one "
          f"(target >= 0.5x) {'ok' if ratio >= 0.5 else 'BELOW TARGET'}")
    return True


def _pell_calls(n, jobs, ready, go, done):
    """A process of the comparison: ready once imported, then jobs calls once told."""
    ready.set()
    go.wait()
    for _ in range(jobs):
        contfrac.pell(n)
    done.put(jobs)


def heavy_calls_on_threads(n, jobs):
    """pell(n) on 1, 2, 4 and 8 Python threads at once, each thread doing jobs calls: work this
    long runs off the GIL, so that the calls per second grow with the threads.  Beside them, as
    many processes (spawned, so each has its own interpreter), which no GIL binds: what the
    machine gives under its present load.  Target: 8 threads >= 0.8x 8 processes."""
    import multiprocessing
    import threading

    expected = contfrac.pell(n)

    def run(count, answers):
        for _ in range(count):
            answers.append(contfrac.pell(n))

    def on_threads(count):
        answers = []
        threads = [threading.Thread(target=run, args=(jobs, answers)) for _ in range(count)]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        rate = count * jobs / (time.perf_counter() - start)
        return rate, len(answers) == count * jobs and all(a == expected for a in answers)

    spawn = multiprocessing.get_context("spawn")

    def on_processes(count):
        go, done = spawn.Event(), spawn.Queue()
        ready = [spawn.Event() for _ in range(count)]
        children = [spawn.Process(target=_pell_calls, args=(n, jobs, r, go, done))
                    for r in ready]
        for c in children:
            c.start()
        try:
            for r in ready:
                r.wait(60)
            start = time.perf_counter()
            go.set()
            calls = sum(done.get(timeout=600) for _ in children)
            return calls / (time.perf_counter() - start)
        finally:
            for c in children:
                c.join(10)
                if c.is_alive():
                    c.kill()

    agree = True
    rows = []
    one = None
    for count in (1, 2, 4, 8):
        threads, same = on_threads(count)
        processes = on_processes(count)
        agree = agree and same
        one = one or threads
        rows.append(f"{count}: {threads / one:.2f}x ({processes / one:.2f}x)")
    ratio = threads / processes
    verdict = "ok" if ratio >= 0.8 else "BELOW TARGET"
    print(f"pell({n}) on threads (in processes), calls per second beside one thread "
          f"({one:.0f}/s, {len(os.sched_getaffinity(0))} cores): {', '.join(rows)}; "
          f"8 threads {ratio:.2f}x 8 processes (target >= 0.8x) {verdict}"
          + ("" if agree else " ANSWERS DIFFER"))
    return agree


def crossings(digits, repeat):
    big = 10 ** digits - 12345
    other = 7 ** int(digits / math.log10(7)) + 1
    crossing_in, _ = best_time(lambda: _contfrac.bit_length(big), repeat)
    compute_in, _ = best_time(lambda: contfrac.rational((big, other)), 1)
    print(f"an int of {digits} digits passed in: {crossing_in * 1e3:.3f} ms, "
          f"{100 * crossing_in / compute_in:.3f}% of its expansion's {compute_in:.2f} s "
          f"(target < 1%) {'ok' if crossing_in < 0.01 * compute_in else 'ABOVE TARGET'}")
    n = MILLION_DIGIT_PELL if digits >= 10**6 else 2000000003
    compute_out, [(x, y)] = best_time(lambda: contfrac.pell(n), 1)
    bits = x.bit_length()
    crossing_out = _contfrac.hand_back_seconds(bits, 5)
    print(f"a solution of {len(str(x)) if digits < 10**5 else contfrac.regulator(n)[0]} digits "
          f"handed back: {crossing_out * 1e3:.3f} ms for x, {100 * 2 * crossing_out / compute_out:.3f}% "
          f"of pell({n})'s {compute_out:.2f} s for x and y (target < 1%) "
          f"{'ok' if 2 * crossing_out < 0.01 * compute_out else 'ABOVE TARGET'}")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--smoke", action="store_true", help="small bounds, one run")
    parser.add_argument("--stride", type=int, default=100,
                        help="beside SymPy, sqrt of every STRIDE-th n (default 100)")
    args = parser.parse_args()
    smoke = args.smoke
    repeat = 1 if smoke else 3
    print(f"Python {sys.version.split()[0]}, SymPy {sympy.__version__ if sympy else 'absent'}")
    agree = all([
        periods(100 if smoke else 10**5, 1 if smoke else args.stride, repeat),
        equations(30 if smoke else 300, 5 if smoke else 20, repeat),
        pi_terms(200 if smoke else 10**4, repeat),
        call_cost(10**4 if smoke else 10**6),
        values(1000099 if smoke else 1000000007, 10**4 if smoke else 10**6, repeat),
        expression_calls(10**3 if smoke else 10**5),
        small_calls_on_threads(10**4 if smoke else 10**6),
        heavy_calls_on_threads(10**6 + 3 if smoke else 10**12 + 39, 2 if smoke else 16),
        crossings(10**4 if smoke else 10**6, repeat),
    ])
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
