"""Long work releases the GIL and stops on Ctrl-C: a Python thread counts while the engine
works, SIGINT sent from a timer thread raises KeyboardInterrupt in the caller, and the
interpreter goes on working."""

import os
import signal
import threading
import time
import unittest

import contfrac

# Each call runs for seconds on this machine and on CI's: pi's ball of ten million bits, and
# the period of a radicand whose period has about 10^9 terms.
LONG_WORK = [
    ("real pi", lambda: contfrac.real("pi", terms=3_000_000)),
    ("sqrt", lambda: contfrac.sqrt(10**18 + 3)),
]

# SIGINT is sent this long after the work starts; the bound on its answer is loose.
DELAY = 0.5
ANSWER_WITHIN = 1.0


class Interrupt(unittest.TestCase):
    def test_sigint_stops_long_work_while_threads_run(self):
        for name, work in LONG_WORK:
            with self.subTest(work=name):
                counted = [0]
                stop = threading.Event()

                def count():
                    while not stop.is_set():
                        counted[0] += 1

                sent = {}

                def interrupt():
                    sent["count"] = counted[0]
                    sent["at"] = time.monotonic()
                    os.kill(os.getpid(), signal.SIGINT)

                counter = threading.Thread(target=count)
                counter.start()
                timer = threading.Timer(DELAY, interrupt)
                start_count = counted[0]
                timer.start()
                try:
                    with self.assertRaises(KeyboardInterrupt):
                        work()
                    caught = time.monotonic()
                finally:
                    timer.cancel()
                    stop.set()
                    counter.join()
                self.assertIn("at", sent)
                self.assertLess(caught - sent["at"], ANSWER_WITHIN)
                # The counter ran while the engine worked: the GIL was released.
                self.assertGreater(sent["count"] - start_count, 1000)
                # The interpreter and the module go on.
                self.assertEqual(contfrac.pell(61), [(1766319049, 226153980)])
                self.assertEqual(contfrac.real("pi", terms=3), [3, 7, 15])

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


if __name__ == "__main__":
    unittest.main()
