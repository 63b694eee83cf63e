"""Long work releases the GIL and stops on Ctrl-C: a Python thread runs while the engine works
and sends SIGINT, KeyboardInterrupt is raised in the caller while the work is still going, the
work itself stops, and the interpreter goes on working.

Nothing here waits for a time to pass: each wait is for an event, with a deadline of tens of
seconds after which the wait is a failure, and the work is chosen to last far longer."""

import os
import pathlib
import queue
import signal
import subprocess
import sys
import threading
import time
import unittest

import contfrac

DEADLINE = 60.0

# The period of sqrt(2^400000 + 3) has some 2^200000 terms; the walk gives up only once the
# terms held would pass the memory, hundreds of millions of steps on integers of 200000 bits:
# hours on any machine.
HUGE_RADICAND = (1 << 400_000) + 3

# (name, work, busy): busy when the work is one call of a library (Arb's pi to ten million
# bits, seconds on any machine) that goes on after Ctrl-C, to end in its own time.
LONG_WORK = [
    ("real pi", lambda: contfrac.real("pi", terms=3_000_000), True),
    ("sqrt", lambda: contfrac.sqrt(HUGE_RADICAND), False),
    # Every n the machine-word kernel serves: ages on any machine.
    ("survey", lambda: contfrac.survey(2, (1 << 62) - 1, threads=2), False),
]

PROC = pathlib.Path("/proc/self/task")


def task_stats(pid="self"):
    """{tid: (state, cpu ticks)} of the process's threads, from /proc."""
    out = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            fields = (task / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:  # the thread ended meanwhile
            continue
        out[int(task.name)] = (fields[0], int(fields[11]) + int(fields[12]))
    return out


def cpu_seconds(pid):
    """The CPU time of every thread of the process, as the kernel counts it."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Deadline(Exception):
    pass


@unittest.skipUnless(PROC.is_dir(), "reads the threads' CPU time from /proc")
class Interrupt(unittest.TestCase):
    def test_sigint_answers_at_once_while_a_thread_runs(self):
        for name, work, busy in LONG_WORK:
            with self.subTest(work=name):
                self.interrupt_once(work, busy)
                # The interpreter and the module go on.
                self.assertEqual(contfrac.pell(61), [(1766319049, 226153980)])
                self.assertEqual(contfrac.real("pi", terms=3), [3, 7, 15])

    def interrupt_once(self, work, busy):
        # A Python thread sends SIGINT once another thread, the work's, has run for a fifth of
        # a second of CPU: that it runs at all, the caller being inside the work, shows the GIL
        # released.  When the GIL is held, SIGALRM at the deadline ends the wait, raised from
        # the work's wait between slices.
        main = threading.get_native_id()
        go, stop = threading.Event(), threading.Event()
        sent, interrupters = [], []

        def interrupter():
            go.wait()
            me = threading.get_native_id()
            interrupters.append(me)
            before = task_stats()
            while not stop.is_set():
                now = task_stats()
                ticks = sum(cpu - before.get(tid, ("", 0))[1]
                            for tid, (_, cpu) in now.items() if tid not in (main, me))
                if ticks >= os.sysconf("SC_CLK_TCK") / 5:
                    sent.append(True)
                    os.kill(os.getpid(), signal.SIGINT)
                    return
                stop.wait(0.01)

        def deadline(*_):
            raise Deadline

        thread = threading.Thread(target=interrupter)
        previous = signal.signal(signal.SIGALRM, deadline)
        thread.start()
        outcome, running = None, []
        try:
            signal.setitimer(signal.ITIMER_REAL, DEADLINE)
            go.set()
            try:
                work()
                outcome = "the work ended before Ctrl-C"
            except KeyboardInterrupt:
                # The work's own thread is still in the library: the answer did not wait for it.
                running = [tid for tid, (state, _) in task_stats().items()
                           if state == "R" and tid != main and tid not in interrupters]
            except Deadline:
                outcome = f"no KeyboardInterrupt within {DEADLINE} s"
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
            stop.set()
            go.set()
            thread.join()
        self.assertIsNone(outcome)
        self.assertEqual(sent, [True])
        if busy:
            self.assertTrue(running, "no thread was still working when Ctrl-C was answered")

    def test_sigint_stops_the_walk_itself(self):
        # The regular terms, those of another kind, and Pell's equation, each walking the
        # period of HUGE_RADICAND; a survey of every n the machine-word kernel serves.
        for call in ["sqrt(n)", "sqrt(n, kind='nearest')", "pell(n)",
                     "survey(2, (1 << 62) - 1, threads=2)"]:
            with self.subTest(call=call):
                self.walk_stops(call)

    def walk_stops(self, call):
        # In a process of its own, whose CPU time is the walk's alone: SIGINT once the walk has
        # run for a fifth of a second of CPU, then the process's CPU time must come to rest, a
        # half a second at the most after the interrupt.  A walk that went on to its next report
        # of progress, 2^20 steps later, would take seconds more of CPU on any machine.
        script = (
            "import sys, contfrac\n"
            "n = (1 << 400_000) + 3  # HUGE_RADICAND\n"
            "print('walking', flush=True)\n"
            "try:\n"
            f"    contfrac.{call}\n"
            "except KeyboardInterrupt:\n"
            "    print('interrupted', flush=True)\n"
            "sys.stdin.read()\n"
        )
        child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        reader = threading.Thread(target=lambda: [lines.put(line) for line in child.stdout])

        def next_line():
            try:
                return lines.get(timeout=DEADLINE)
            except queue.Empty:
                return f"nothing within {DEADLINE} s"

        reader.start()
        try:
            self.assertEqual(next_line(), "walking\n")
            start = cpu_seconds(child.pid)
            until = time.monotonic() + DEADLINE
            while cpu_seconds(child.pid) - start < 0.2 and time.monotonic() < until:
                time.sleep(0.01)
            at_interrupt = cpu_seconds(child.pid)
            self.assertGreaterEqual(at_interrupt - start, 0.2, "the walk never ran")
            child.send_signal(signal.SIGINT)
            self.assertEqual(next_line(), "interrupted\n")
            # At rest: no tick of CPU for a whole second, however busy the machine.
            last, quiet_since = cpu_seconds(child.pid), time.monotonic()
            until = time.monotonic() + DEADLINE
            while time.monotonic() - quiet_since < 1.0 and time.monotonic() < until:
                time.sleep(0.05)
                now = cpu_seconds(child.pid)
                if now != last:
                    last, quiet_since = now, time.monotonic()
            self.assertGreaterEqual(time.monotonic() - quiet_since, 1.0,
                                    f"the walk still works {DEADLINE} s after Ctrl-C")
            self.assertLess(last - at_interrupt, 0.5, "the walk went on after Ctrl-C")
        finally:
            child.kill()
            child.wait()
            reader.join()
            child.stdin.close()

    def test_threads_share_the_engine(self):
        # Two threads at once, each in long work off the GIL, each with its own answer.
        results = {}

        def solve(n):
            results[n] = contfrac.pell(n)

        ns = [4729494, 1000099]
        threads = [threading.Thread(target=solve, args=(n,)) for n in ns]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for n in ns:
            [(x, y)] = results[n]
            self.assertEqual(x * x - n * y * y, 1)

    def test_a_short_text_of_a_huge_exact_value_is_made_off_the_callers_thread(self):
        # 1e99999999 is short and has no ^, yet its value has 10^8 digits: made by a thread
        # of work, not by the caller's, whose CPU time is that of its waits.
        main = threading.get_native_id()
        before = task_stats()
        contfrac.real("1e99999999", terms=2)
        after = task_stats()
        caller = after[main][1] - before[main][1]
        work = sum(cpu - before.get(tid, ("", 0))[1] for tid, (_, cpu) in after.items()
                   if tid != main)
        self.assertGreater(work, caller)

if __name__ == "__main__":
    unittest.main()
