#!/usr/bin/env python3
"""contfrac serve under load, over loopback only: REQUESTS requests over CONNECTIONS kept-alive
connections at once, a classroom's mix of small questions, a few bad ones and the page's
files.  Every request must be answered (200, 400 or 503) and none dropped, most with 200,
and the server's resident memory must stay flat: its RSS at the end within 32 MiB of its RSS
after the first tenth of the requests.  Prints the requests per second and the latency
percentiles.

Usage: serve_load.py --contfrac PATH [--requests N] [--connections C] [--smoke]
"""

import argparse
import http.client
import select
import subprocess
import sys
import threading
import time
import urllib.parse

# (path, the status it should get when a worker takes it)
MIX = [
    ("/api/sqrt?arg=61", 200),
    ("/api/sqrt?arg=2..40", 200),
    ("/api/pell?arg=61&arg=109", 200),
    ("/api/pell?arg=2..30&negative=1", 200),
    ("/api/triangular?arg=12", 200),
    ("/api/rational?arg=156%2F728", 200),
    ("/api/real?arg=pi&terms=40", 200),
    ("/api/real?arg=%281%2B2*sqrt%283%29%29%2F5", 200),
    ("/api/convergents?arg=3&arg=7&arg=15&arg=1", 200),
    ("/api/approx?arg=pi&max-denominator=1000&all=1", 200),
    ("/api/root?arg=x%5E3-2", 200),
    ("/api/value?arg=%5B0%3B+1%2C+%288%2C+3%2C+34%2C+3%29%5D", 200),
    ("/api/sqrt?arg=x", 400),
    ("/api/real?arg=pi&jobs=2", 400),
    ("/", 200),
    ("/vendor/katex/katex.min.css", 200),
]

MEMORY_SLACK = 32 << 20
IDLE_CLOSE = 5  # seconds the server keeps an idle connection


def rss(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def percentile(sorted_values, p):
    if not sorted_values:
        return 0.0
    k = min(len(sorted_values) - 1, int(round(p / 100 * (len(sorted_values) - 1))))
    return sorted_values[k]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--contfrac", required=True)
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--smoke", action="store_true", help="200 requests over 16 connections")
    args = parser.parse_args()
    if args.smoke:
        args.requests, args.connections = 200, 16

    server = subprocess.Popen([args.contfrac, "serve", "--port", "0"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        ready, _, _ = select.select([server.stdout], [], [], 20)
        if not ready:
            print("serve_load: no URL from the server within 20 s")
            return 1
        url = urllib.parse.urlsplit(server.stdout.readline().decode().strip())
        assert url.hostname == "127.0.0.1", url
        return run(args, server.pid, url.port)
    finally:
        server.kill()
        server.wait()


def run(args, pid, port):
    lock = threading.Lock()
    next_request = [0]
    results = []  # (status or None when dropped, seconds, expected)
    drops = []  # (request, path, seconds into the run, what was raised)
    warm_rss = [0]
    peak_rss = [rss(pid)]

    def exchange(connection, path):
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        if response.getheader("Connection", "").lower() == "close":
            connection.close()
        return response.status

    def worker():
        # A hang guard: a loaded machine answers slowly, never this slowly.
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
        sent_before = None  # when this connection's last request went out
        while True:
            with lock:
                i = next_request[0]
                if i >= args.requests:
                    break
                next_request[0] += 1
                if i == args.requests // 10:
                    warm_rss[0] = rss(pid)
            path, expected = MIX[i % len(MIX)]
            start = time.monotonic()
            try:
                try:
                    status = exchange(connection, path)
                except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
                    # The server closes a connection idle for 5 s, counted from its last answer,
                    # which went out after the last request: a client slowed past that on a
                    # busy machine sends again on a new one, as a browser does.  A connection
                    # lost sooner is a drop.
                    if sent_before is None or start - sent_before < IDLE_CLOSE:
                        raise
                    connection.close()
                    status = exchange(connection, path)
            except (http.client.HTTPException, OSError) as error:
                status = None
                connection.close()
                with lock:
                    drops.append((i, path, start - begun, repr(error)))
            sent_before = None if connection.sock is None else start
            with lock:
                results.append((status, time.monotonic() - start, expected))
        connection.close()

    threads = [threading.Thread(target=worker) for _ in range(args.connections)]
    begun = start = time.monotonic()
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        peak_rss[0] = max(peak_rss[0], rss(pid))
        time.sleep(0.05)
    for t in threads:
        t.join()
    elapsed = time.monotonic() - start
    end_rss = rss(pid)

    statuses = {}
    for status, _, _ in results:
        statuses[status] = statuses.get(status, 0) + 1
    latencies = sorted(seconds for _, seconds, _ in results)
    wrong = [(s, e) for s, _, e in results if s not in (e, 503)]
    dropped = statuses.get(None, 0)
    ok = statuses.get(200, 0)
    mib = 1 << 20
    print(f"serve_load: {len(results)} requests over {args.connections} connections in "
          f"{elapsed:.2f} s: {len(results) / elapsed:.0f} requests/s")
    print(f"  latency p50 {1000 * percentile(latencies, 50):.1f} ms, "
          f"p90 {1000 * percentile(latencies, 90):.1f} ms, "
          f"p99 {1000 * percentile(latencies, 99):.1f} ms")
    print("  statuses " + ", ".join(f"{s if s is not None else 'dropped'}: {n}"
                                    for s, n in sorted(statuses.items(), key=lambda x: str(x[0]))))
    print(f"  server RSS {warm_rss[0] / mib:.1f} MiB after the first tenth, "
          f"peak {peak_rss[0] / mib:.1f} MiB, {end_rss / mib:.1f} MiB at the end")

    problems = []
    if len(results) != args.requests or dropped:
        problems.append(f"{dropped} dropped, {len(results)} of {args.requests} answered")
    if wrong:
        problems.append(f"{len(wrong)} with a status not expected, as {wrong[0]}")
    if ok * 2 <= len(results):
        problems.append(f"only {ok} of {len(results)} answered 200")
    if end_rss > warm_rss[0] + MEMORY_SLACK:
        problems.append("the server's memory grew by more than 32 MiB")
    for p in problems:
        print("serve_load: " + p)
    for i, path, at, error in drops[:10]:
        print(f"serve_load: request {i} ({path}) at {at:.2f} s dropped: {error}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
