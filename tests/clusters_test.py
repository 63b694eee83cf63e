#!/usr/bin/env python3
"""The recipes of doc/clusters.md run as written: the GNU parallel script on this host (":" as
its sshlogin), the Slurm job array on a one-node Slurm started here (slurmctld and slurmd with
a slurm.conf of their own, auth/none, ports the system gave) where that can be done, else with
the Slurm variables set by hand; each summary against one `contfrac survey A..B --json`, byte
for byte.  Every wait is for an event, with a deadline far past what the work takes; every
process started is ended, whatever fails.

Usage: clusters_test.py CONTFRAC CLUSTERS_DIR [TEST...]
"""

import contextlib
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

CONTFRAC = ""
RECIPES = pathlib.Path()
PATIENCE = 240


def wait_until(condition, seconds=PATIENCE):
    """Whether condition() came true within the seconds, asked every 50 ms."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def one_survey(a, b):
    done = subprocess.run([CONTFRAC, "survey", f"{a}..{b}", "--json"], capture_output=True,
                          timeout=PATIENCE, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def run(*arguments, env=None):
    return subprocess.run([str(a) for a in arguments], capture_output=True, text=True,
                          timeout=PATIENCE, check=False, env={**os.environ, **(env or {})})


class Blocks(unittest.TestCase):
    def test_cover_in_order(self):
        top = (1 << 62) - 1
        for a, b, count in [(2, 10**9, 8), (2, 9, 20), (7, 7, 3), (2, 100, 1),
                            (top - 999, top, 7), (10**8, 10**8 + 10**6, 5)]:
            with self.subTest(a=a, b=b, count=count):
                done = run(RECIPES / "blocks.sh", a, b, count)
                self.assertEqual(done.returncode, 0, done.stderr)
                blocks = [tuple(map(int, line.split())) for line in done.stdout.splitlines()]
                self.assertEqual(len(blocks), min(count, b - a + 1))
                self.assertEqual(blocks[0][0], a)
                self.assertEqual(blocks[-1][1], b)
                for (_, last), (first, _) in zip(blocks, blocks[1:]):
                    self.assertEqual(first, last + 1)
                self.assertTrue(all(first <= last for first, last in blocks))
                # Equal costs, the integrals of sqrt(n) over the blocks, within a percent.
                if b - a >= 1000 * count and b < 1 << 53:
                    costs = [(last + 1) ** 1.5 - first**1.5 for first, last in blocks]
                    self.assertLess(max(costs) / min(costs), 1.01, blocks)

    def test_refusals(self):
        for arguments in [(10, 2, 3), (1, 10, 3), (2, 10, 0)]:
            with self.subTest(arguments=arguments):
                done = run(RECIPES / "blocks.sh", *arguments)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")


@unittest.skipUnless(shutil.which("parallel"), "GNU parallel is not installed")
class Parallel(unittest.TestCase):
    def test_the_recipe_on_this_host(self):
        a, b = 1000, 300_000
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp) / "survey.json"
            done = run(RECIPES / "survey_parallel.sh", a, b, 7, out, ":",
                       env={"CONTFRAC": CONTFRAC})
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(out.read_bytes(), one_survey(a, b))
            # The blocks' summaries are gone with their folder.
            self.assertEqual(sorted(p.name for p in pathlib.Path(tmp).iterdir()),
                             ["survey.json"])

    def test_a_block_that_fails_writes_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            # The command fails on the block that starts at 40 (the second of 2..100 in 4).
            failing = pathlib.Path(tmp) / "contfrac"
            failing.write_text(f'#!/bin/sh\ncase "$2" in 40..*) exit 3;; esac\nexec {CONTFRAC} "$@"\n')
            failing.chmod(0o755)
            out = pathlib.Path(tmp) / "survey.json"
            done = run(RECIPES / "survey_parallel.sh", 2, 100, 4, out, ":",
                       env={"CONTFRAC": str(failing)})
            self.assertNotEqual(done.returncode, 0)
            self.assertFalse(out.exists())
            self.assertEqual(sorted(p.name for p in pathlib.Path(tmp).iterdir()), ["contfrac"])


class SlurmByHand(unittest.TestCase):
    """The array's tasks run one by one with the variables Slurm gives them, an array that
    starts at 3 as --array=3-7 makes it, then the last step."""

    def test_tasks_then_merge(self):
        a, b, tasks, first_id = 2, 200_000, 5, 3
        with tempfile.TemporaryDirectory() as tmp:
            dir = pathlib.Path(tmp)
            (dir / "blocks").write_text(run(RECIPES / "blocks.sh", a, b, tasks).stdout)
            env = {"CONTFRAC": CONTFRAC, "SLURM_ARRAY_TASK_MIN": str(first_id),
                   "SLURM_ARRAY_TASK_MAX": str(first_id + tasks - 1),
                   "SLURM_ARRAY_TASK_COUNT": str(tasks)}
            for i in reversed(range(tasks)):
                done = run(RECIPES / "slurm_block.sh", dir,
                           env={**env, "SLURM_ARRAY_TASK_ID": str(first_id + i)})
                self.assertEqual(done.returncode, 0, done.stderr)
                if i == 2:
                    # Before every part is in, the last step refuses.
                    done = run(RECIPES / "slurm_merge.sh", dir, env=env)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("part-0.json is missing", done.stderr)
                    self.assertFalse((dir / "survey.json").exists())
            done = run(RECIPES / "slurm_merge.sh", dir, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual((dir / "survey.json").read_bytes(), one_survey(a, b))
            self.assertTrue(done.stdout.startswith(f"survey {a}..{b} "), done.stdout[:200])
            # No task beyond the array.
            done = run(RECIPES / "slurm_block.sh", dir,
                       env={**env, "SLURM_ARRAY_TASK_ID": str(first_id + tasks)})
            self.assertEqual(done.returncode, 2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OneNodeSlurm:
    """slurmctld and slurmd for this host alone, in a folder of their own.  Raises SkipTest
    when they cannot be started here (not root, not installed, the node never idle)."""

    def __enter__(self):
        daemons = [shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
                   for name in ("slurmctld", "slurmd")]
        if os.geteuid() != 0 or None in daemons or not shutil.which("sbatch"):
            raise unittest.SkipTest("a one-node Slurm needs root, slurmctld, slurmd and sbatch")
        self.folder = tempfile.TemporaryDirectory(prefix="contfrac-slurm-")
        self.dir = pathlib.Path(self.folder.name)
        self.processes = []
        host = socket.gethostname().split(".")[0]
        for sub in ("state", "spool"):
            (self.dir / sub).mkdir()
        conf = self.dir / "slurm.conf"
        conf.write_text("\n".join([
            "ClusterName=contfrac",
            f"SlurmctldHost={host}(127.0.0.1)",
            f"SlurmctldPort={free_port()}",
            f"SlurmdPort={free_port()}",
            # No munge: the daemons and the commands trust each other on this host.
            "AuthType=auth/none",
            "CredType=cred/none",
            "SlurmUser=root",
            "SlurmdUser=root",
            f"StateSaveLocation={self.dir}/state",
            f"SlurmdSpoolDir={self.dir}/spool",
            f"SlurmctldPidFile={self.dir}/slurmctld.pid",
            f"SlurmdPidFile={self.dir}/slurmd.pid",
            f"SlurmctldLogFile={self.dir}/slurmctld.log",
            f"SlurmdLogFile={self.dir}/slurmd.log",
            "ProctrackType=proctrack/pgid",
            "TaskPlugin=task/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_CPU",
            "SchedulerType=sched/builtin",
            "ReturnToService=2",
            "MpiDefault=none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            f"NodeName={host} NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN",
            f"PartitionName=contfrac Nodes={host} Default=YES MaxTime=INFINITE State=UP",
        ]) + "\n")
        self.env = {"SLURM_CONF": str(conf)}
        try:
            for daemon, extra in zip(daemons, [["-i"], ["-N", host]]):
                log = open(self.dir / (pathlib.Path(daemon).name + ".out"), "wb")  # noqa: SIM115
                self.processes.append((subprocess.Popen(
                    [daemon, "-D", "-f", str(conf), *extra], stdout=log, stderr=subprocess.STDOUT,
                    env={**os.environ, **self.env}), log))

            def idle():
                if any(p.poll() is not None for p, _ in self.processes):
                    raise unittest.SkipTest("slurmctld or slurmd ended at its start:\n"
                                            + self.logs())
                return run("sinfo", "-h", "-o", "%t", env=self.env).stdout.strip() == "idle"

            if not wait_until(idle, 60):
                raise unittest.SkipTest("the node of a one-node Slurm never came idle:\n"
                                        + self.logs())
        except BaseException:
            self.end()
            raise
        return self

    def logs(self):
        out = []
        for name in ("slurmctld.out", "slurmd.out", "slurmctld.log", "slurmd.log"):
            with contextlib.suppress(OSError):
                out.append(f"--- {name}\n" + (self.dir / name).read_text(errors="replace")[-3000:])
        return "\n".join(out)

    def jobs(self):
        return run("squeue", "-h", "-o", "%i", env=self.env).stdout.split()

    def end(self):
        # The jobs first, so that no step of theirs outlives the daemons.
        if self.processes and all(p.poll() is None for p, _ in self.processes):
            run("scancel", "--full", "--user=root", env=self.env)
            wait_until(lambda: not self.jobs(), 60)
        for process, log in reversed(self.processes):
            process.kill()
            process.wait()
            log.close()
        self.folder.cleanup()

    def __exit__(self, *_):
        self.end()


class Slurm(unittest.TestCase):
    def test_the_job_array_on_a_one_node_slurm(self):
        a, b = 1000, 200_000
        want = one_survey(a, b)
        with OneNodeSlurm() as slurm, tempfile.TemporaryDirectory() as tmp:
            dir = pathlib.Path(tmp) / "survey"
            done = run(RECIPES / "survey_slurm.sh", a, b, 4, dir, "--cpus-per-task=1",
                       env={**slurm.env, "CONTFRAC": CONTFRAC})
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(len(done.stdout.split()), 2, done.stdout)
            # The merge is the last to run: its summary is the sign that the jobs are done.
            merged = dir / "survey.json"
            self.assertTrue(wait_until(lambda: merged.exists() or not slurm.jobs()),
                            "the jobs did not end:\n" + slurm.logs())
            self.assertTrue(wait_until(lambda: not slurm.jobs(), 60), slurm.jobs())
            logs = "\n".join(p.read_text() for p in sorted(dir.glob("*.log")))
            self.assertTrue(merged.exists(), "no summary:\n" + logs + slurm.logs())
            self.assertEqual(merged.read_bytes(), want)
            self.assertEqual(sorted(p.name for p in dir.glob("part-*.json")),
                             [f"part-{i}.json" for i in range(4)])
            text = (dir / "merge.log").read_text()
            self.assertTrue(text.startswith(f"survey {a}..{b} "), text[:200])


if __name__ == "__main__":
    CONTFRAC, RECIPES = sys.argv[1], pathlib.Path(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
