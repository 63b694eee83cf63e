#!/usr/bin/env python3
"""How contfrac.survey_on scales over Dask: the same range on 1, 2 and 4 local worker
processes, each of one thread, each block surveyed on one thread, the blocks the same for
every count.  Prints the seconds and the efficiency T(1) / (w T(w)) of each count w, and
checks that every count gives the same summary.  The target is 0.8 and more at 4.

The times are of this machine as it is: other work on it (builds, other benchmarks) makes them
noisy, and the efficiency at 4 workers needs 4 idle cores.

Run with the Python that Dask's distributed is installed in, the package on PYTHONPATH:
    PYTHONPATH=build/default/python /usr/bin/python3 bench/dask_scaling.py 2..100000000
    ... --workers 1,2,4 --blocks 128      (the defaults)
    ... --smoke                           (a small range on 1 and 2 workers: it runs)
"""

import argparse
import sys
import time

import contfrac

try:
    import distributed
except ImportError:
    print(f"dask_scaling.py: Dask's distributed is not installed for {sys.executable}")
    sys.exit(77)  # skipped, for CTest


def warm(client):
    """Every worker has imported contfrac and walked a little, before the clock starts."""
    client.run(lambda: contfrac.survey(2, 1000, threads=1))


def measure(a, b, workers, blocks):
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, host="127.0.0.1") as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(workers)
        warm(client)
        start = time.perf_counter()
        summary = contfrac.survey_on(client, a, b, blocks=blocks, threads=1)
        return time.perf_counter() - start, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("range", nargs="?", default="2..100000000", help="A..B")
    parser.add_argument("--workers", default="1,2,4", help="the counts of worker processes")
    parser.add_argument("--blocks", type=int, default=128, help="blocks of the range")
    parser.add_argument("--smoke", action="store_true", help="2..200000 on 1 and 2 workers")
    args = parser.parse_args()
    if args.smoke:
        args.range, args.workers, args.blocks = "2..200000", "1,2", 16
    a, b = (int(x) for x in args.range.split(".."))
    counts = [int(w) for w in args.workers.split(",")]

    print(f"survey_on {a}..{b}, {args.blocks} blocks, one thread a worker and a block")
    print(f"{'workers':>8} {'seconds':>10} {'n/s':>12} {'efficiency':>11}")
    base, first = None, None
    for w in counts:
        seconds, summary = measure(a, b, w, args.blocks)
        if first is None:
            first = summary
        elif summary != first:
            sys.exit(f"dask_scaling.py: {w} workers gave another summary than {counts[0]}")
        if base is None:
            base = seconds * counts[0]
        print(f"{w:>8} {seconds:>10.2f} {(b - a + 1) / seconds:>12.4g} "
              f"{base / (w * seconds):>11.3f}", flush=True)
    if first != contfrac.survey(a, b):
        sys.exit("dask_scaling.py: the summary over Dask is not that of one survey")


if __name__ == "__main__":
    main()
