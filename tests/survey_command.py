"""contfrac survey as a user runs it: --merge byte for byte the summary of one survey whatever
the split and the order of the files, gaps kept and overlaps refused; --checkpoint killed with
SIGKILL at random moments and resumed to the same summary; every refusal a message and exit 2,
with nothing on standard output.

Usage: survey_command.py CONTFRAC
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time

command = sys.argv[1]
failures = 0


def check(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAILED:", what)


def run(*args, env=None):
    return subprocess.run([command, "survey", *args], capture_output=True, text=True,
                          check=False, timeout=600, env=env)


def summary(*args):
    done = run("--json", *args)
    check(done.returncode == 0, f"survey {args}: {done.stderr}")
    return done.stdout


def refused(args, message, what):
    done = run(*args)
    check(done.returncode == 2 and done.stdout == "" and message in done.stderr,
          f"{what}: status {done.returncode}, stdout {done.stdout[:80]!r}, stderr {done.stderr!r}")


with tempfile.TemporaryDirectory() as folder:
    def path(name):
        return os.path.join(folder, name)

    def write(name, text):
        with open(path(name), "w", encoding="latin-1") as f:
            f.write(text)
        return path(name)

    # Merges: every split, in every order given, is the one survey's bytes.
    whole = summary("2..30000")
    for cuts in [[], [4, 5], [10000, 20000], [95, 96, 97, 29999], [2999, 3000, 3001]]:
        bounds = [2] + cuts + [30001]
        files = [write(f"part{i}.json", summary(f"{a}..{b - 1}"))
                 for i, (a, b) in enumerate(zip(bounds, bounds[1:]))]
        for order in (files, files[::-1], random.sample(files, len(files))):
            merged = run("--merge", "--json", *order)
            check(merged.returncode == 0 and merged.stdout == whole,
                  f"merge of {cuts} in order {order}: {merged.stderr}")
    check(run("--merge", *files).stdout == run("2..30000").stdout, "merged text")

    # A gap stays in the ranges; overlapping files are refused naming both ranges and files.
    low, high = write("low.json", summary("2..1000")), write("high.json", summary("2000..3000"))
    merged = run("--merge", "--json", high, low)
    check('"ranges":[[2,1000],[2000,3000]]' in merged.stdout, f"gap: {merged.stdout[:80]}")
    mid = write("mid.json", summary("900..1100"))
    refused(["--merge", low, mid], f"ranges 2..1000 of {low} and 900..1100 of {mid} overlap",
            "overlap")
    refused(["--merge", low, low], "overlap", "a file twice")

    # Malformed, truncated, foreign or inconsistent files to --merge.
    text = summary("2..100")
    for name, content, message in [
            ("truncated", text[:len(text) // 2], "ends early"),
            ("empty", "", "ends early"),
            ("foreign", '{"n":2,"period":1}\n', "unknown key 'n'"),
            ("lines", text + text, "text after the summary"),
            ("garbage", "\x00\xff", "not a survey summary"),
            ("inconsistent", text.replace('"period_sum":398', '"period_sum":397'), "period_sum")]:
        refused(["--merge", write(name, content)], message, f"merge of a {name} file")
    refused(["--merge", path("missing.json")], "cannot read", "a missing file")

    # Ranges and options refused before any work.
    for args, message in [
            (["100..10"], "start is above its end"),
            (["10.."], "range without an end"),
            (["1..10"], "starts at 2"),
            ([str(2**62 - 1) + ".." + str(2**62)], "2^62"),
            ([str(2**62)], "2^62"),
            (["x"], "not"),
            ([], "missing operand"),
            (["2..10", "20..30"], "one range"),
            (["--merge"], "needs the files"),
            (["--merge", low, "--checkpoint", path("c")], "cannot be used together")]:
        refused(args, message, f"survey {args}")

    # Checkpoints: a run killed at random moments after a checkpoint is written, and started
    # again, ends with the summary of a run never stopped.  Checkpoints come every 20 ms
    # here, so that each kill lands between two of them on any machine; a run that ends before
    # its kill is fine.
    span = "2..1500000"
    uninterrupted = summary(span, "--jobs", "2")
    checkpoint = path("checkpoint")
    env = dict(os.environ, CONTFRAC_CHECKPOINT_INTERVAL="20")
    rng = random.Random(31)
    kills = 0
    for attempt in range(8):
        with open(path("out"), "w", encoding="ascii") as out:
            child = subprocess.Popen([command, "survey", "--json", span, "--jobs", "2",
                                      "--checkpoint", checkpoint], stdout=out,
                                     stderr=subprocess.PIPE, env=env)
            try:
                before = os.stat(checkpoint).st_mtime_ns if os.path.exists(checkpoint) else 0
                deadline = time.monotonic() + 120
                # Wait for a new checkpoint, then kill a random moment later.
                while child.poll() is None and time.monotonic() < deadline:
                    if os.path.exists(checkpoint) and os.stat(checkpoint).st_mtime_ns != before:
                        break
                    time.sleep(0.005)
                time.sleep(rng.uniform(0, 0.1))
                if child.poll() is None:
                    child.send_signal(signal.SIGKILL)
                    kills += 1
                child.wait(timeout=120)
            finally:
                if child.poll() is None:
                    child.kill()
                    child.wait()
        if child.returncode == 0:
            break
        if kills >= 4:
            break
    resumed = run("--json", span, "--jobs", "2", "--checkpoint", checkpoint, env=env)
    check(kills > 0, "no run was killed")
    check(resumed.returncode == 0 and resumed.stdout == uninterrupted,
          f"resumed after {kills} kills: {resumed.stderr}")
    # The same file for another range, or a file that is no checkpoint.
    refused(["2..1000", "--checkpoint", checkpoint], "is the checkpoint of a survey of " + span,
            "checkpoint of another range")
    refused(["2..1000", "--checkpoint", low], "not a checkpoint", "a summary as checkpoint")
    refused(["--merge", checkpoint], "is a checkpoint, not a finished summary",
            "a checkpoint to --merge")

if failures:
    print(f"{failures} failures")
    sys.exit(1)
print(f"survey --merge, --checkpoint ({kills} kills) and the refusals checked")
