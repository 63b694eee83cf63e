"""contfrac.survey_on over a real Dask cluster on 127.0.0.1: a scheduler and two worker
processes started with the `dask scheduler` and `dask worker` commands, the merged summary
against the command's own `contfrac survey A..B --json` byte for byte, and a worker killed
during the survey, which must still finish and be exact.

Run with the Python that Dask's distributed is installed in: PYTHONPATH=<build>/python,
CONTFRAC_COMMAND the contfrac command.  Without distributed it says so and exits 77, which
CTest counts as skipped.  Every wait is for an event, with a deadline of tens of seconds;
every process started is ended, whatever fails."""

import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import distributed
except ImportError:
    distributed = None

import contfrac

COMMAND = os.environ.get("CONTFRAC_COMMAND")
DEADLINE = 120.0


def dask_command():
    """The dask command of this Python: beside it, else the one on PATH."""
    beside = pathlib.Path(sys.executable).with_name("dask")
    return str(beside) if beside.exists() else shutil.which("dask")


def command_json(a, b):
    done = subprocess.run([COMMAND, "survey", f"{a}..{b}", "--json"], capture_output=True,
                          timeout=600, check=False)
    if done.returncode != 0:
        raise AssertionError(f"contfrac survey {a}..{b} --json: {done.stderr.decode()}")
    return done.stdout


def wait_for(condition, what):
    """Polls condition until it holds; AssertionError after DEADLINE."""
    until = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > until:
            raise AssertionError(f"{what}: not within {DEADLINE} s")
        time.sleep(0.05)


class Cluster:
    """A scheduler and workers of one thread each on 127.0.0.1, on ports the system chose, in
    a temporary folder; their logs there, shown when a test fails."""

    def __init__(self, workers):
        self.count = workers
        self.processes = {}

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="contfrac-dask-")
        self.dir = pathlib.Path(self.folder.name)
        self.file = self.dir / "scheduler.json"
        try:
            self.start("scheduler", ["scheduler", "--host", "127.0.0.1", "--port", "0",
                                     "--no-dashboard", "--scheduler-file", str(self.file)])
            wait_for(lambda: self.file.exists() and self.file.stat().st_size > 0,
                     "the scheduler's file")
            for i in range(self.count):
                (self.dir / f"w{i}").mkdir()
                # No nanny: the process killed is the worker itself, and nothing restarts it.
                # --death-timeout: a worker left behind ends once the scheduler is gone.
                self.start(f"w{i}", ["worker", "--scheduler-file", str(self.file),
                                     "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                                     "--no-dashboard", "--name", f"w{i}", "--death-timeout", "60",
                                     "--local-directory", str(self.dir / f"w{i}")])
            self.client = distributed.Client(scheduler_file=str(self.file), timeout=DEADLINE)
        except BaseException:
            self.end()
            raise
        return self

    def start(self, name, arguments):
        log = open(self.dir / f"{name}.log", "wb")  # noqa: SIM115 - closed with the process
        self.processes[name] = (subprocess.Popen([dask_command(), *arguments], stdout=log,
                                                 stderr=subprocess.STDOUT, cwd=self.dir), log)

    def address(self, name):
        return next(address for address, info in self.client.scheduler_info()["workers"].items()
                    if info["name"] == name)

    def logs(self):
        return "\n".join(f"--- {name}\n" + (self.dir / f"{name}.log").read_text(errors="replace")
                         for name in self.processes)

    def end(self):
        client = getattr(self, "client", None)
        if client is not None:
            with contextlib.suppress(Exception):
                client.close(timeout=10)
        for process, log in self.processes.values():
            process.kill()
            process.wait()
            log.close()

    def __exit__(self, kind, value, trace):
        if kind is not None:
            with contextlib.suppress(OSError):
                print(self.logs(), file=sys.stderr)
        self.end()
        self.folder.cleanup()


@unittest.skipUnless(COMMAND, "CONTFRAC_COMMAND names the contfrac command")
class SurveyOn(unittest.TestCase):
    def test_merged_summary_is_the_commands(self):
        # Far from 2, so that the records of the later blocks are filtered across the merge.
        a, b = 1000, 400_000
        want = command_json(a, b)
        with Cluster(2) as cluster:
            cluster.client.wait_for_workers(2, timeout=DEADLINE)
            with distributed.get_task_stream(cluster.client) as stream:
                got = contfrac.survey_on(cluster.client, a, b, blocks=24)
            self.assertEqual(got.to_json().encode() + b"\n", want)
            self.assertEqual(got, contfrac.survey(a, b))
            # The blocks ran as tasks, on both workers.
            workers = {task["worker"] for task in stream.data}
            self.assertEqual(len(stream.data), 24)
            self.assertEqual(len(workers), 2, workers)
            # The default cut: blocks and threads of the cluster's own.
            self.assertEqual(contfrac.survey_on(cluster.client, 2, 50_000), contfrac.survey(2, 50_000))

    def test_a_worker_killed_during_the_survey(self):
        a, b = 2, 300_000
        want = command_json(a, b)
        with Cluster(2) as cluster:
            client = cluster.client
            client.wait_for_workers(2, timeout=DEADLINE)
            victim = cluster.address("w1")
            process = cluster.processes["w1"][0]
            # Stopped first, so that it is given blocks and holds them undone: the survey
            # cannot end before the kill, however fast the machine.
            process.send_signal(signal.SIGSTOP)
            outcome = {}

            def run():
                try:
                    outcome["survey"] = contfrac.survey_on(client, a, b, blocks=16)
                except BaseException as e:  # reported below
                    outcome["error"] = e

            thread = threading.Thread(target=run, daemon=True)
            thread.start()
            try:
                wait_for(lambda: client.processing().get(victim), "a block given to w1")
                self.assertNotIn("survey", outcome)
            finally:
                process.kill()
                process.wait()
            thread.join(DEADLINE)
            self.assertFalse(thread.is_alive(), f"no summary within {DEADLINE} s of the kill")
            self.assertNotIn("error", outcome)
            self.assertEqual(outcome["survey"].to_json().encode() + b"\n", want)
            self.assertEqual(list(client.scheduler_info()["workers"]), [cluster.address("w0")])


if __name__ == "__main__":
    if distributed is None:
        print(f"skipped: Dask's distributed is not installed for {sys.executable}; the tests "
              "of survey_on run with the Python that has it (Debian: python3-distributed)")
        sys.exit(77)
    unittest.main()
