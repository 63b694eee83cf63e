#!/usr/bin/env python3
"""contfrac beside PARI/GP and a bare 64-bit loop, on the same work in one run.

Each contfrac run is timed as a whole process (wall clock, writing its decimal answer to a
file); gp's time is read from getabstime() inside gp: on the long periods its computation
and the decimal text of x and y written to a file, elsewhere its computation alone, which
is in gp's favour.  Both sides' answers are reduced to the same few facts (digit counts,
values modulo 10^9 + 7, the terms themselves) and compared; any disagreement makes the exit
status 1.  Without gp on PATH contfrac runs alone and only the bare loop is compared.

    bench/peers.py                  the full workloads (minutes)
    bench/peers.py --smoke          the same rows, small (a second or two)
    bench/peers.py --only pi --runs 5
"""

import argparse
import filecmp
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

MODULUS = 10**9 + 7
# int() of a decimal string is quadratic and refused beyond 4300 digits by default: long
# numbers are reduced modulo MODULUS a chunk at a time, each chunk well inside the cap.
CHUNK = 4000
CHUNK_SHIFT = pow(10, CHUNK, MODULUS)
ROOT = Path(__file__).resolve().parent.parent
ROWS = ("pell", "pell-cores", "long", "long-cores", "pi", "periods")


@dataclass
class Sizes:
    table: int  # the Pell table runs over 2..table
    long: tuple  # single N of long period
    pi_terms: int
    periods: int  # the periods run over 2..periods


FULL = Sizes(table=10**6, long=(10000000001011, 46257585588439), pi_terms=97000, periods=10**6)
SMOKE = Sizes(table=2000, long=(1000003, 1000000007), pi_terms=2000, periods=20000)


class LayoutError(Exception):
    """contfrac's text is not in the layout it promises."""


@dataclass
class Process:
    seconds: float
    peak_kb: int
    status: int


@dataclass
class Row:
    work: str
    ours: float | None = None  # seconds
    peer: float | None = None
    target: str = ""
    agree: str = "-"  # yes, no (why), or - when nothing was compared
    notes: list = field(default_factory=list)

    def failed(self):
        return self.agree.startswith("no")


def decimal_mod(digits):
    """The decimal string digits modulo MODULUS, in time linear in its length."""
    r = 0
    head = len(digits) % CHUNK or CHUNK
    r = int(digits[:head]) % MODULUS
    for i in range(head, len(digits), CHUNK):
        r = (r * CHUNK_SHIFT + int(digits[i : i + CHUNK])) % MODULUS
    return r


# Peak memory comes from wait4, the kernel's own accounting of each finished child.  A child's
# peak counts what its parent held when it forked (and, through vfork, the parent's peak ever),
# so the commands are not started from this process, whose size grows with the answers it
# reads, but from a small launcher started first that forks each of them.
LAUNCHER = r"""
import json, os, sys, time
for line in sys.stdin:
    argv, out, err = json.loads(line)
    o = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    e = os.open(err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
            os.dup2(o, 1)
            os.dup2(e, 2)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    os.close(o)
    os.close(e)
    print(json.dumps([seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status)]), flush=True)
"""


class Launcher:
    def __init__(self):
        self.child = subprocess.Popen(
            [sys.executable, "-I", "-S", "-c", LAUNCHER],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )

    def run(self, argv, out_path, err_path):
        """Runs argv with stdout to out_path; its wall time, peak resident memory, status."""
        request = [[str(a) for a in argv], str(out_path), str(err_path)]
        self.child.stdin.write(json.dumps(request) + "\n")
        self.child.stdin.flush()
        reply = self.child.stdout.readline()
        if not reply:
            raise RuntimeError("the launcher stopped")
        seconds, peak_kb, status = json.loads(reply)
        return Process(seconds, peak_kb, status)

    def close(self):
        self.child.stdin.close()
        self.child.wait()


def stderr_tail(err_path):
    text = Path(err_path).read_text(errors="replace").strip().splitlines()
    return text[-1] if text else ""


class Bench:
    def __init__(self, args, work_dir, launcher):
        self.launcher = launcher
        self.contfrac = args.contfrac
        self.bare = args.bare
        self.gp = shutil.which("gp")
        self.runs = args.runs
        self.sizes = SMOKE if args.smoke else FULL
        self.dir = Path(work_dir)
        self.rows = []
        self.memory = []  # (N, answer bytes, contfrac KB, gp KB or None)
        self.cache = {}
        self.floor_kb = 0

    # -- running -----------------------------------------------------------------------

    def timed(self, name, argv, peer=None):
        """Runs argv self.runs times into the file name, alternating with peer() when given
        (A B A B, so a drift of the machine's speed touches both); the median wall time,
        the largest peak memory, the output path and the peer's results."""
        out = self.dir / name
        err = self.dir / (name + ".err")
        times, peaks, peer_results = [], [], []
        for _ in range(self.runs):
            p = self.launcher.run(argv, out, err)
            if p.status != 0:
                raise RuntimeError(
                    f"{' '.join(map(str, argv))} exited {p.status}: {stderr_tail(err)}"
                )
            times.append(p.seconds)
            peaks.append(p.peak_kb)
            if peer is not None:
                peer_results.append(peer())
        return statistics.median(times), max(peaks), out, peer_results

    def gp_run(self, name, script):
        """Runs a gp script; its printed lines and its peak memory.  The stack may grow to
        8 GB: the long periods' units have tens of millions of digits."""
        source = self.dir / (name + ".gp")
        source.write_text(script + "\nquit\n")
        out = self.dir / (name + ".gp.out")
        err = self.dir / (name + ".gp.err")
        argv = [self.gp, "-q", "-f", "--default", "parisizemax=8G", str(source)]
        p = self.launcher.run(argv, out, err)
        lines = out.read_text().split("\n")
        if p.status != 0 or not lines or not lines[0].strip().isdigit():
            raise RuntimeError(f"gp {name} failed (exit {p.status}): {stderr_tail(err)}")
        return lines, p.peak_kb

    # -- reading contfrac's text ---------------------------------------------------------

    @staticmethod
    def pell_line(line, n):
        """(x, y) as decimal strings from a pell_table line of N = n, or None for a square."""
        head = f"  rac {n:2d} :"
        if not line.startswith(head):
            raise LayoutError(f"expected a line for N = {n}, got {line[:60]!r}")
        rest = line[len(head) :]
        if rest == "  pas de solution positive":
            return None
        parts = rest[4:].split("   ")
        if (
            not rest.startswith("    ")
            or len(parts) != 2
            or not all(p.isascii() and p.isdigit() and (p[0] != "0" or p == "0") for p in parts)
        ):
            raise LayoutError(f"N = {n}: not '    x   y': {line[:60]!r}")
        return parts[0], parts[1]

    @staticmethod
    def pell_facts(path, first, last):
        """Over N = first..last: the count of N with a solution, the digits of all x, the
        sum of x mod p, the digits of all y, the sum of y mod p; and the N whose x, y fail
        x^2 - N y^2 = 1 modulo p."""
        count = digits_x = digits_y = sum_x = sum_y = 0
        wrong = []
        n = first
        with open(path) as f:
            for line in f:
                if n > last:
                    raise LayoutError(f"more lines than N = {first}..{last}")
                answer = Bench.pell_line(line.rstrip("\n"), n)
                square = math.isqrt(n) ** 2 == n
                if (answer is None) != square:
                    raise LayoutError(f"N = {n}: 'pas de solution' belongs to the squares alone")
                if answer is not None:
                    x, y = answer
                    count += 1
                    digits_x += len(x)
                    digits_y += len(y)
                    x_mod, y_mod = decimal_mod(x), decimal_mod(y)
                    sum_x += x_mod
                    sum_y += y_mod
                    if (x_mod * x_mod - n * y_mod * y_mod) % MODULUS != 1:
                        wrong.append(n)
                n += 1
        if n != last + 1:
            raise LayoutError(f"output stops before N = {n}")
        return (count, digits_x, sum_x % MODULUS, digits_y, sum_y % MODULUS), wrong

    # -- the rows ------------------------------------------------------------------------

    def pell_jobs_1(self):
        """contfrac pell --jobs 1 over the table, run once for both Pell table rows."""
        if "pell" not in self.cache:
            last = self.sizes.table
            argv = [self.contfrac, "pell", "--jobs", "1", f"2..{last}"]
            gp_times = []

            def peer():
                lines, _ = self.gp_run("pell", gp_pell_table(2, last))
                gp_times.append(int(lines[0]) / 1000)
                return tuple(int(v) for v in lines[1].split())

            seconds, _, out, peers = self.timed("pell-1.txt", argv, peer if self.gp else None)
            self.cache["pell"] = (seconds, out, peers, gp_times)
        return self.cache["pell"]

    def row_pell(self):
        last = self.sizes.table
        row = Row(f"Pell table 2..{last}, --jobs 1", target=">= 3")
        row.ours, out, peers, gp_times = self.pell_jobs_1()
        ours, wrong = self.pell_facts(out, 2, last)
        if wrong:
            row.notes.append(f"x^2 - N y^2 != 1 mod p for {len(wrong)} N, the first {wrong[0]}")
        if peers:
            row.peer = statistics.median(gp_times)
            row.agree = agreement(ours, peers, "(solved N, digits x, sum x, digits y, sum y)")
        row.notes.append(f"{ours[1]} digits of x in all")
        return row

    def row_pell_cores(self):
        last = self.sizes.table
        cores = os.cpu_count() or 1
        row = Row(f"Pell table 2..{last}, every core / --jobs 1", target=f"scales to {cores} cores")
        one, one_out, _, _ = self.pell_jobs_1()
        argv = [self.contfrac, "pell", f"2..{last}"]
        row.ours, _, out, _ = self.timed("pell-all.txt", argv)
        row.peer = one
        row.agree = "yes" if filecmp.cmp(out, one_out, shallow=False) else "no (bytes differ)"
        return row

    def row_long(self, n, every_core=False):
        if every_core:
            row = Row(f"one long period N = {n}, every core", target=">= 4")
            argv = [self.contfrac, "pell", str(n)]
        else:
            row = Row(f"one long period N = {n}", target=">= 2")
            argv = [self.contfrac, "pell", "--jobs", "1", str(n)]
        gp_runs = []

        def peer():
            text = self.dir / "long.gp.text"
            text.unlink(missing_ok=True)
            lines, peak = self.gp_run("long", gp_long(n, text))
            text.unlink()
            gp_runs.append((int(lines[0]) / 1000, peak))
            return tuple(int(v) for v in lines[1].split())

        row.ours, peak, out, peers = self.timed("long.txt", argv, peer if self.gp else None)
        text = out.read_text()
        if not text.endswith("\n") or text.count("\n") != 1:
            raise LayoutError(f"N = {n}: expected one line")
        answer = self.pell_line(text[:-1], n)
        if answer is None:
            raise LayoutError(f"N = {n} is not a square, yet 'pas de solution'")
        x, y = answer
        ours = (len(x), len(y), decimal_mod(x), decimal_mod(y))
        if (ours[2] ** 2 - n * ours[3] ** 2) % MODULUS != 1:
            row.notes.append("x^2 - N y^2 != 1 mod p")
        row.notes.append(f"x has {len(x)} digits")
        gp_peak = None
        if peers:
            row.peer = statistics.median(t for t, _ in gp_runs)
            gp_peak = max(p for _, p in gp_runs)
            row.agree = agreement(ours, peers, "(digits x, digits y, x mod p, y mod p)")
        self.memory.append((f"{n}, every core" if every_core else n, len(x) + len(y), peak, gp_peak))
        return row

    def row_pi(self):
        k = self.sizes.pi_terms
        # About 0.97 terms a digit (Lochs); the full run is gp's 10^5-digit figure.
        digits = max(100000 * k // 97000, k + 300)
        row = Row(f"pi, {k} terms (gp at {digits} digits)", target=">= 20")
        argv = [self.contfrac, "real", "pi", "--terms", str(k), "--only-terms"]
        gp_times = []

        def peer():
            lines, _ = self.gp_run("pi", gp_pi(digits))
            gp_times.append(int(lines[0]) / 1000)
            return lines[1]

        row.ours, _, out, peers = self.timed("pi.txt", argv, peer if self.gp else None)
        text = out.read_text()
        if not text.endswith("\n") or text.count("\n") != 1:
            raise LayoutError("real pi --only-terms: expected one line of terms")
        ours = text.split()
        if peers:
            row.peer = statistics.median(gp_times)
            theirs = peers[-1].strip().strip("[]").replace(",", " ").split()
            if len(theirs) < k:
                row.agree = f"no (gp gave only {len(theirs)} terms at {digits} digits)"
            elif len(ours) != k:
                row.agree = f"no (contfrac gave {len(ours)} terms)"
            else:
                # gp's last terms at a given precision may be uncertain: only the k asked
                # for are compared, well inside what gp returns.
                same = ours == theirs[:k]
                row.agree = "yes" if same else f"no ({first_difference(ours, theirs)})"
        elif len(ours) != k:
            row.notes.append(f"contfrac gave {len(ours)} of the {k} terms")
        return row

    def row_periods(self):
        last = self.sizes.periods
        row = Row(f"periods 2..{last}, --jobs 1 / bare loop", target=">= 0.83 (1.2x)")
        if self.bare is None or not Path(self.bare).exists():
            row.notes.append("no bare_periods: give --bare")
            return row
        bare_times = []
        bare_out = self.dir / "periods-bare.txt"

        def peer():
            argv = [self.bare, "2", str(last)]
            p = self.launcher.run(argv, bare_out, self.dir / "periods-bare.err")
            if p.status != 0:
                raise RuntimeError(f"bare_periods exited {p.status}")
            bare_times.append(p.seconds)

        argv = [self.contfrac, "sqrt", "--jobs", "1", f"2..{last}"]
        row.ours, _, out, _ = self.timed("periods.txt", argv, peer)
        row.peer = statistics.median(bare_times)
        row.agree = "yes" if filecmp.cmp(out, bare_out, shallow=False) else "no (bytes differ)"
        return row

    def run_rows(self, only):
        plan = {
            "pell": [self.row_pell],
            "pell-cores": [self.row_pell_cores],
            "long": [lambda n=n: self.row_long(n) for n in self.sizes.long],
            "long-cores": [lambda n=n: self.row_long(n, every_core=True) for n in self.sizes.long],
            "pi": [self.row_pi],
            "periods": [self.row_periods],
        }
        for name in ROWS:
            if only and name not in only:
                continue
            for make in plan[name]:
                try:
                    row = make()
                except LayoutError as e:
                    row = Row(name, agree=f"no (layout: {e})")
                except RuntimeError as e:
                    row = Row(name, agree=f"no ({e})")
                self.rows.append(row)
                print_row_progress(row)
            if name == "pell-cores" or (name == "pell" and "pell-cores" not in (only or ROWS)):
                self.drop_table()

    def drop_table(self):
        for f in self.dir.glob("pell-*.txt"):
            f.unlink()
        self.cache.pop("pell", None)


def agreement(ours, theirs_each_run, what):
    for theirs in theirs_each_run:
        if theirs != ours:
            return f"no: contfrac {ours}, gp {theirs} {what}"
    return "yes"


def first_difference(ours, theirs):
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return f"term {i}: contfrac {a}, gp {b}"
    return "lengths differ"


# -- gp's side: each script prints its time in ms on the first line, its facts on the next.


def gp_pell_table(first, last):
    # quadunit(4n) is x + y w with w = sqrt(n), the unit of Z[sqrt n] above 1; when its norm
    # is -1 its square is the smallest solution of x^2 - n y^2 = 1.  Only the units are timed.
    # (gp reads a file line by line: a statement spanning lines sits in braces.)
    return f"""
p = 10^9 + 7;
t = getabstime();
{{v = vector({last} - {first} + 1, i, my(n = {first} + i - 1, u);
    if (issquare(n), 0, u = quadunit(4 * n); if (norm(u) == -1, u^2, u)))}};
t = getabstime() - t;
c = 0; dx = 0; sx = 0; dy = 0; sy = 0;
{{for (i = 1, #v, my(u = v[i], x, y); if (u,
    x = real(u); y = imag(u); c++;
    dx += logint(x, 10) + 1; sx += x % p; dy += logint(y, 10) + 1; sy += y % p))}};
print(t);
print(c, " ", dx, " ", sx % p, " ", dy, " ", sy % p);
"""


def gp_long(n, text_path):
    # Timed as contfrac is: the unit, then x and y written out in decimal.
    return f"""
p = 10^9 + 7;
t = getabstime();
u = quadunit(4 * {n}); if (norm(u) == -1, u = u^2);
x = real(u); y = imag(u);
write("{text_path}", Str(x, "   ", y));
t = getabstime() - t;
print(t);
print(logint(x, 10) + 1, " ", logint(y, 10) + 1, " ", x % p, " ", y % p);
"""


def gp_pi(digits):
    # Pi is computed at the new precision on first use, inside the timed span.
    return f"""
default(realprecision, {digits});
t = getabstime();
c = contfrac(Pi);
t = getabstime() - t;
print(t);
print(c);
"""


# -- the report ------------------------------------------------------------------------


def seconds(v):
    return "-" if v is None else f"{v:.3f}"


def ratio(row):
    # gp's clock counts milliseconds: a zero is below its resolution, not a time.
    if row.ours is None or row.peer is None or row.ours == 0 or row.peer == 0:
        return "-"
    return f"{row.peer / row.ours:.2f}"


def print_row_progress(row):
    print(f"  {row.work}: contfrac {seconds(row.ours)} s, other {seconds(row.peer)} s, "
          f"agree {row.agree}", file=sys.stderr, flush=True)


def print_table(bench):
    header = ("work", "contfrac s", "peer s", "ratio", "target", "answers agree")
    cells = [header] + [
        (r.work, seconds(r.ours), seconds(r.peer), ratio(r), r.target, r.agree) for r in bench.rows
    ]
    widths = [max(len(c[i]) for c in cells) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for c in cells[1:]:
        print("| " + " | ".join(v.ljust(w) for v, w in zip(c, widths)) + " |")
    print()
    print("ratio = peer seconds / contfrac seconds, higher is better.  The peer is gp")
    print("(by getabstime: on the long periods with x and y written in decimal, elsewhere")
    print("its computation alone) except on two rows: the Pell table on")
    print("every core is set against contfrac --jobs 1 (the ratio is the speed-up), and the")
    print("periods against bare_periods (whole process, same bytes).")
    notes = [f"{r.work}: {n}" for r in bench.rows for n in r.notes]
    for n in notes:
        print(f"  {n}")
    if bench.memory:
        print()
        print("peak resident memory (MB): N, answer (decimal digits of x and y), contfrac, gp")
        for n, answer, ours, theirs in bench.memory:
            gp = "-" if theirs is None else f"{theirs / 1024:.1f}"
            print(f"  {n}: {answer / 2**20:.1f}, {ours / 1024:.1f}, {gp}")
        print(f"  (an empty program measures {bench.floor_kb / 1024:.1f} MB here)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--contfrac", default=str(ROOT / "build/default/command/contfrac"))
    parser.add_argument("--bare", default=str(ROOT / "build/default/bench/bare_periods"))
    parser.add_argument("--smoke", action="store_true", help="small sizes: a second or two")
    parser.add_argument("--runs", type=int, help="runs of each command (default 3, smoke 1)")
    parser.add_argument("--only", action="append", choices=ROWS, help="run this row (repeatable)")
    args = parser.parse_args()
    if args.runs is None:
        args.runs = 1 if args.smoke else 3
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if not Path(args.contfrac).exists():
        parser.error(f"no contfrac at {args.contfrac}: give --contfrac")

    launcher = Launcher()
    with tempfile.TemporaryDirectory(prefix="contfrac-peers-") as work_dir:
        bench = Bench(args, work_dir, launcher)
        bench.floor_kb = launcher.run(["/bin/true"], os.devnull, os.devnull).peak_kb
        if bench.gp is None:
            print("gp is not on PATH: contfrac runs alone, its answers not compared with gp.")
        print(f"{'smoke' if args.smoke else 'full'} run, {args.runs} run(s) each, "
              f"{os.cpu_count()} cores, {time.strftime('%Y-%m-%d')}", flush=True)
        bench.run_rows(args.only)
        print_table(bench)
    launcher.close()
    failed = [r for r in bench.rows if r.failed()]
    if failed:
        print(f"\n{len(failed)} row(s) disagree.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
