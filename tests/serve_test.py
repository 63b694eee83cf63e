#!/usr/bin/env python3
"""contfrac serve over loopback: the API against the command's own bytes, every status, the
page's files, the limits of time and memory, and the stop.  Each server is started with
--port 0 on 127.0.0.1 and killed at the end whatever happens.

Usage: serve_test.py CONTFRAC WEB_DIR KATEX_DIR [--asan]
"""

import http.client
import os
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

CONTFRAC = WEB_DIR = KATEX_DIR = ""
ASAN = False  # AddressSanitizer's address space admits no RLIMIT_AS: no memory limit then


class Server:
    """`contfrac serve --port 0 ARGS` with its URL read from its first line."""

    def __init__(self, *args):
        self.process = subprocess.Popen([CONTFRAC, "serve", "--port", "0", *args],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        if not ready:
            self.close()
            raise AssertionError("no URL within 20 s")
        self.url = self.process.stdout.readline().decode()
        self.port = urllib.parse.urlsplit(self.url.strip()).port

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def request(self, path, method="GET", headers=None, timeout=60):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def children(self):
        return children_of(self.process.pid)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="latin-1") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def api_path(sub, operands=(), options=None):
    query = [("arg", a) for a in operands] + list((options or {}).items())
    return f"/api/{sub}?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)


def command_line(sub, operands=(), options=None):
    args = [sub]
    for name, value in (options or {}).items():
        if value in ("1", "true"):
            args.append("--" + name)
        elif value not in ("0", "false"):
            args.append(f"--{name}={value}")
    return args + ["--json", "--", *operands]


def run_command(args):
    return subprocess.run([CONTFRAC, *args], capture_output=True, check=False, timeout=60)


def message_of(stderr):
    """What the command printed after "contfrac: ", without the hint of a usage error; a
    byte that is no UTF-8 as U+FFFD, as the server's JSON has it."""
    text = stderr.decode(errors="replace")
    assert text.startswith("contfrac: "), text
    return text[len("contfrac: "):].removesuffix("Try 'contfrac --help'.\n").removesuffix("\n")


def error_of(body):
    import json
    return json.loads(body)["error"]


def raw_exchange(port, data, timeout=10):
    """Sends bytes as they are and reads until the server closes; what it answered."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        chunks = []
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)


# A computation that writes at once and goes on for long, and one silent for seconds.
STREAMING = api_path("triangular", ["10000000"])
SILENT = api_path("real", ["exp(pi)"], {"terms": "3000000"})

# Requests whose body must be the command's stdout, byte for byte: (sub, operands, options).
SAME_BYTES = [
    ("sqrt", ["61", "2..5", "1000000000000000000000000000002"], {}),
    ("sqrt", ["7"], {"steps": "1"}),
    ("pell", ["61", "991"], {}),
    ("pell", ["2..10"], {"negative": "true"}),
    ("pell", ["8"], {"solutions": "3"}),
    ("pell", ["61", "46"], {"regulator": "1"}),
    ("pell", ["7"], {"equals": "-3..3"}),
    ("pell", ["13"], {"negative": "0"}),
    ("triangular", ["10"], {}),
    ("rational", ["156/728", "-7/3", "156/728"], {}),
    ("rational", ["-7/3"], {"truncate": "1", "only-terms": "true"}),
    ("real", ["pi"], {"terms": "30"}),
    ("real", ["-pi"], {}),
    ("real", ["(1+2*sqrt(3))/5"], {}),
    ("real", ["sqrt(61)"], {}),
    ("real", ["1 + 2^(1/3)"], {"terms": "12"}),
    ("convergents", ["3", "7", "15", "1", "-2"], {}),
    ("approx", ["pi"], {"max-denominator": "1000", "all": "1"}),
    ("approx", ["sqrt(2)"], {}),
    ("root", ["x^3-2"], {"terms": "15"}),
    ("value", ["2", "(", "1", "1", "1", "4", ")"], {}),
    ("value", ["[0; 1, (8, 3, 34, 3)]"], {}),
    # Each kind of continued fraction, passed as --kind=NAME.
    ("sqrt", ["7", "2..30"], {"kind": "nearest"}),
    ("sqrt", ["7"], {"kind": "backward"}),
    ("rational", ["7/3"], {"kind": "backward"}),
    ("real", ["pi"], {"kind": "nearest", "terms": "12"}),
    ("real", ["sqrt(7)"], {"kind": "regular"}),
    ("convergents", ["3", "2", "2"], {"kind": "backward"}),
    ("root", ["x^2-7"], {"kind": "backward"}),
    ("value", ["3 ( -3 6 )"], {"kind": "nearest"}),
]

# Usage errors: 400 with the command's own message for the same line.
COMMAND_REFUSES = [
    ("sqrt", ["x"], {}),
    ("pell", [], {}),
    ("real", ["1+"], {}),
    ("real", ["pi"], {"terms": "x"}),
    ("rational", ["1/0"], {}),
    ("approx", ["pi"], {"max-denominator": "-3"}),
    ("value", ["1", "("], {}),
    ("triangular", ["1", "2"], {}),
    ("real", ["%41&x=y+"], {}),
    ("real", ["1\n+"], {}),
    ("real", [b"\xff\xc3\x01 \xc3\xa9"], {}),  # no UTF-8 but its last character
    ("pell", ["7"], {"kind": "nearest"}),
    ("sqrt", ["7"], {"kind": "nearest", "steps": "1"}),
    ("value", ["3 1"], {"kind": "backward"}),
]

# Refused by the server itself: (path, a word its message holds).
SERVER_REFUSES = [
    (api_path("sqrt", ["-"]), "standard input"),
    (api_path("pell", ["@/etc/passwd"]), "file"),
    (api_path("sqrt", ["2", "@x"]), "file"),
    (api_path("sqrt", ["61"], {"jobs": "2"}), "--jobs"),
    (api_path("sqrt", ["61"], {"json": "1"}), "--json"),
    (api_path("sqrt", ["61"], {"terms": "3"}), "--terms"),
    (api_path("real", ["pi"], {"help": "1"}), "--help"),
    (api_path("real", ["pi"], {"version": "1"}), "--version"),
    (api_path("sqrt", ["61"], {"steps": "yes"}), "--steps"),
    ("/api/sqrt?arg=6%001", "NUL"),
    # --kind takes the three names alone, checked before any command line is made.
    (api_path("sqrt", ["7"], {"kind": "Nearest"}),
     "--kind takes one of regular, nearest, backward: 'Nearest'"),
    (api_path("sqrt", ["7"], {"kind": ""}), "--kind takes one of"),
    (api_path("value", ["3 2 2"], {"kind": "backward --steps"}), "--kind takes one of"),
    ("/api/real?arg=pi&kind=nearest%00", "NUL"),
]


class Api(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--workers", "4")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_same_bytes_as_the_command(self):
        for sub, operands, options in SAME_BYTES:
            with self.subTest(sub=sub, operands=operands, options=options):
                expected = run_command(command_line(sub, operands, options))
                self.assertEqual(expected.returncode, 0, expected.stderr)
                status, headers, body = self.server.request(api_path(sub, operands, options))
                self.assertEqual(status, 200, body)
                self.assertEqual(headers["Content-Type"], "application/x-ndjson; charset=utf-8")
                self.assertEqual(body, expected.stdout)

    def test_head_gives_the_status_and_no_body(self):
        for path in ["/", api_path("sqrt", ["61"]), api_path("sqrt", ["x"])]:
            with self.subTest(path=path):
                got = self.server.request(path)
                status, _, body = self.server.request(path, method="HEAD")
                self.assertEqual((status, body), (got[0], b""))

    def test_usage_errors_carry_the_command_message(self):
        for sub, operands, options in COMMAND_REFUSES:
            with self.subTest(sub=sub, operands=operands, options=options):
                expected = run_command(command_line(sub, operands, options))
                self.assertEqual(expected.returncode, 2)
                status, headers, body = self.server.request(api_path(sub, operands, options))
                self.assertEqual(status, 400, body)
                self.assertTrue(headers["Content-Type"].startswith("application/json"))
                self.assertEqual(error_of(body), message_of(expected.stderr))

    def test_an_option_given_twice_is_the_command_error(self):
        status, _, body = self.server.request("/api/real?arg=pi&terms=3&terms=4")
        self.assertEqual(status, 400)
        self.assertIn("more than once", error_of(body))

    def test_what_the_server_refuses(self):
        for path, word in SERVER_REFUSES:
            with self.subTest(path=path):
                status, _, body = self.server.request(path)
                self.assertEqual(status, 400, body)
                self.assertIn(word, error_of(body))

    def test_status_1_before_any_answer_is_422(self):
        expected = run_command(command_line("approx", ["sin(pi)"]))
        self.assertEqual((expected.returncode, expected.stdout), (1, b""))
        status, _, body = self.server.request(api_path("approx", ["sin(pi)"]))
        self.assertEqual(status, 422)
        self.assertEqual(error_of(body), message_of(expected.stderr))

    def test_status_1_after_answers_ends_the_stream_with_an_error_line(self):
        expected = run_command(command_line("real", ["sin(pi)"]))
        self.assertEqual(expected.returncode, 1)
        status, _, body = self.server.request(api_path("real", ["sin(pi)"]))
        self.assertEqual(status, 200)
        lines = body.splitlines(keepends=True)
        self.assertEqual(b"".join(lines[:-1]), expected.stdout)
        self.assertEqual(error_of(lines[-1]), message_of(expected.stderr))

    def test_statuses_of_paths_methods_and_hosts(self):
        host = f"127.0.0.1:{self.server.port}"
        cases = [
            ("GET", "/api/nosuch?arg=1", {}, 404),
            ("GET", "/api/serve", {}, 404),
            ("GET", "/api/help?arg=sqrt", {}, 404),
            ("GET", "/nosuch.js", {}, 404),
            ("GET", "/../etc/passwd", {}, 404),
            ("GET", "/%2e%2e/%2e%2e/etc/passwd", {}, 404),
            ("GET", "/vendor/../../../etc/passwd", {}, 404),
            ("POST", "/api/sqrt?arg=2", {}, 405),
            ("PUT", "/", {}, 405),
            ("DELETE", "/", {}, 405),
            ("OPTIONS", "/api/sqrt?arg=2", {"Origin": "http://evil.example"}, 405),
            ("GET", "/", {"Host": "evil.example"}, 403),
            ("GET", "/", {"Host": f"evil.example:{self.server.port}"}, 403),
            ("GET", "/", {"Host": "127.0.0.1"}, 403),
            ("GET", "/", {"Host": f"127.0.0.1:{self.server.port + 1}"}, 403),
            ("GET", api_path("sqrt", ["2"]), {"Host": "rebound.example"}, 403),
            ("GET", "/", {"Host": f"localhost:{self.server.port}"}, 200),
            ("GET", "/", {"Host": f"LOCALHOST:{self.server.port}"}, 200),
            ("GET", "/", {"Host": f"[::1]:{self.server.port}"}, 200),
            ("GET", "/", {"Host": host}, 200),
        ]
        for method, path, headers, expected in cases:
            with self.subTest(method=method, path=path, headers=headers):
                status, answer, body = self.server.request(path, method=method, headers=headers)
                self.assertEqual(status, expected, body)
                if expected == 405:
                    self.assertEqual(answer.get("Allow"), "GET, HEAD")
                if expected >= 400:
                    self.assertIn("error", body.decode())

    def test_security_headers_and_no_cors(self):
        for path in ["/", api_path("sqrt", ["61"]), "/nosuch", api_path("sqrt", ["x"])]:
            with self.subTest(path=path):
                _, headers, _ = self.server.request(path, headers={"Origin": "http://evil.example"})
                self.assertTrue(headers["Content-Security-Policy"].startswith("default-src 'self'"))
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
                self.assertFalse([h for h in headers if h.lower().startswith("access-control")])

    def test_a_request_line_over_16_kib_is_414(self):
        status, _, body = self.server.request("/api/real?arg=" + "1" * (17 * 1024))
        self.assertEqual(status, 414, body)

    def test_a_head_beyond_its_cap_is_cut(self):
        # Header lines of 4 KiB each, past the 64 KiB of a request's head: no answer but
        # the end of the connection, at once.
        head = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-Pad: " + b"a" * 4000 + b"\r\n"
        start = time.monotonic()
        answer = raw_exchange(self.server.port, head * 20 + b"\r\n")
        self.assertLess(time.monotonic() - start, 5)
        self.assertFalse(answer.startswith(b"HTTP/1.1 200"), answer[:100])

    def test_slow_clients_cannot_hold_a_connection(self):
        # One silent, one writing a header line every half second: the first is closed at
        # the idle time (5 s), the second at the time a head may take (10 s).
        closed = {}

        def hold(name, dribble):
            start = time.monotonic()
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=30) as s:
                if dribble:
                    s.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\n".encode())
                while time.monotonic() - start < 20:
                    ready, _, _ = select.select([s], [], [], 0.5)
                    if ready:
                        try:
                            if not s.recv(4096):
                                break
                        except ConnectionResetError:
                            break
                    elif dribble:
                        try:
                            s.sendall(b"X-Slow: a\r\n")
                        except OSError:
                            break
            closed[name] = time.monotonic() - start

        threads = [threading.Thread(target=hold, args=("silent", False)),
                   threading.Thread(target=hold, args=("dribbling", True))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertTrue(4 < closed["silent"] < 7, closed)
        self.assertTrue(9 < closed["dribbling"] < 12.5, closed)

    def test_the_page_and_the_vendored_files(self):
        with open(os.path.join(WEB_DIR, "index.html"), "rb") as f:
            index = f.read()
        with open(os.path.join(KATEX_DIR, "katex.min.js"), "rb") as f:
            katex = f.read()
        cases = [
            ("/", index, "text/html; charset=utf-8"),
            ("/index.html", index, "text/html; charset=utf-8"),
            ("/vendor/katex/katex.min.js", katex, "text/javascript; charset=utf-8"),
        ]
        for name in sorted(os.listdir(WEB_DIR)):
            path = os.path.join(WEB_DIR, name)
            if os.path.isfile(path) and name.endswith((".js", ".css")):
                with open(path, "rb") as f:
                    kind = "text/css" if name.endswith(".css") else "text/javascript"
                    cases.append(("/" + name, f.read(), kind + "; charset=utf-8"))
        for path, expected, kind in cases:
            with self.subTest(path=path):
                status, headers, body = self.server.request(path)
                self.assertEqual((status, headers["Content-Type"]), (200, kind))
                self.assertEqual(body, expected)
        for path, kind in [("/vendor/katex/katex.min.css", "text/css; charset=utf-8"),
                           ("/vendor/katex/fonts/KaTeX_Main-Regular.woff2", "font/woff2"),
                           ("/vendor/chart.js/chart.min.js", "text/javascript; charset=utf-8"),
                           ("/vendor/katex/LICENSE", "text/plain; charset=utf-8"),
                           ("/vendor/chart.js/LICENSE", "text/plain; charset=utf-8")]:
            with self.subTest(path=path):
                status, headers, body = self.server.request(path)
                self.assertEqual((status, headers["Content-Type"]), (200, kind))
                self.assertTrue(body)


class Limits(unittest.TestCase):
    def test_past_the_time_limit(self):
        # Answers gone out: a 200 whose stream ends with the error; none yet: a 422.
        with Server("--time-limit", "1", "--workers", "2") as server:
            for path, expected in [(STREAMING, 200), (SILENT, 422)]:
                with self.subTest(path=path):
                    start = time.monotonic()
                    status, _, body = server.request(path)
                    elapsed = time.monotonic() - start
                    self.assertEqual(status, expected, body[-200:])
                    self.assertLess(elapsed, 2.0)  # the limit and a second
                    last = body.splitlines()[-1]
                    self.assertIn(b'"limit":"time"', last)
                    self.assertIn("time limit", error_of(last))
                    deadline = time.monotonic() + 1
                    while server.children() and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertEqual(server.children(), [])

    def test_a_client_gone_ends_its_child(self):
        with Server("--time-limit", "30") as server:
            for path in (STREAMING, SILENT):
                with self.subTest(path=path):
                    with socket.create_connection(("127.0.0.1", server.port)) as s:
                        s.sendall(f"GET {path} HTTP/1.1\r\n"
                                  f"Host: 127.0.0.1:{server.port}\r\n\r\n".encode())
                        deadline = time.monotonic() + 5
                        while not server.children() and time.monotonic() < deadline:
                            time.sleep(0.02)
                        self.assertTrue(server.children())
                        time.sleep(0.3)
                    deadline = time.monotonic() + 2
                    while server.children() and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertEqual(server.children(), [])

    def test_past_the_memory_limit_and_ten_at_once(self):
        if ASAN:
            self.skipTest("AddressSanitizer's address space admits no RLIMIT_AS")
        with Server("--memory-limit", "128M", "--workers", "4") as server:
            hog = api_path("real", ["2^300000000"])
            status, _, body = server.request(hog)
            self.assertEqual(status, 422, body)
            self.assertIn(b'"limit":"memory"', body)
            self.assertIn("memory limit of 128 MiB", error_of(body))
            results = []
            threads = [threading.Thread(target=lambda: results.append(server.request(hog)))
                       for _ in range(10)]
            for t in threads:
                t.start()
            time.sleep(0.2)
            status, _, body = server.request(api_path("sqrt", ["61"]), timeout=30)
            for t in threads:
                t.join()
            self.assertEqual(status, 200)
            self.assertIn(b'"period":11', body)
            self.assertEqual(sorted(r[0] for r in results), [422] * 10)
            self.assertEqual(server.request(api_path("sqrt", ["7"]))[0], 200)

    def test_a_full_queue_is_503_with_retry_after(self):
        # One worker and its queue of 64 filled by slow requests: the ten after are refused
        # at once.  Closing the sockets takes the waiting ones out of the queue.
        with Server("--workers", "1", "--time-limit", "5") as server:
            slow = (f"GET {STREAMING} HTTP/1.1\r\n"
                    f"Host: 127.0.0.1:{server.port}\r\n\r\n").encode()
            sockets = []
            try:
                for _ in range(75):
                    s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
                    s.sendall(slow)
                    sockets.append(s)
                refused = []
                deadline = time.monotonic() + 5
                while len(refused) < 5 and time.monotonic() < deadline:
                    ready, _, _ = select.select(sockets, [], [], 0.5)
                    for s in ready:
                        answer = s.recv(65536)
                        sockets.remove(s)
                        s.close()
                        if not answer.startswith(b"HTTP/1.1 200"):  # but the one running
                            refused.append(answer)
                self.assertGreaterEqual(len(refused), 5)
                for answer in refused:
                    self.assertTrue(answer.startswith(b"HTTP/1.1 503"), answer[:80])
                    self.assertIn(b"Retry-After: 1\r\n", answer)
            finally:
                for s in sockets:
                    s.close()
            deadline = time.monotonic() + 5
            while server.request(api_path("sqrt", ["61"]))[0] != 200:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.1)


class Command(unittest.TestCase):
    @staticmethod
    def cut_short(server):
        try:
            server.request(STREAMING)
        except (http.client.HTTPException, OSError):
            pass  # cut by the stop

    def test_stop_by_sigterm_and_sigint(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name), Server("--time-limit", "30") as server:
                threading.Thread(target=self.cut_short, args=(server,), daemon=True).start()
                deadline = time.monotonic() + 5
                while not server.children() and time.monotonic() < deadline:
                    time.sleep(0.02)
                children = server.children()
                self.assertTrue(children)
                start = time.monotonic()
                server.process.send_signal(sig)
                status = server.process.wait(timeout=5)
                self.assertLess(time.monotonic() - start, 1.0)
                self.assertEqual(status, 0)
                time.sleep(0.1)
                for pid in children:
                    self.assertFalse(os.path.exists(f"/proc/{pid}/stat") and
                                     "Z" not in open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1][:3])

    def test_a_busy_port_is_one_line_and_status_1(self):
        with Server() as server:
            busy = subprocess.run([CONTFRAC, "serve", "--port", str(server.port)],
                                  capture_output=True, timeout=10, check=False)
            self.assertEqual((busy.returncode, busy.stdout), (1, b""))
            lines = busy.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(str(server.port), lines[0])

    def test_bad_options_are_usage_errors(self):
        for args in (["--port", "65536"], ["--port", "x"], ["--workers", "0"],
                     ["--time-limit", "0"], ["--memory-limit", "1X"], ["--memory-limit", "1M"],
                     ["--memory-limit", "99999999999T"], ["--host", ""], ["8080"]):
            with self.subTest(args=args):
                run = subprocess.run([CONTFRAC, "serve", *args], capture_output=True, timeout=10,
                                     check=False)
                self.assertEqual((run.returncode, run.stdout), (2, b""))
                self.assertTrue(run.stderr.startswith(b"contfrac: "))

    def test_open_runs_xdg_open_only_when_asked(self):
        # A stand-in xdg-open on the PATH writes down the URL it was given.
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            marker = os.path.join(folder, "opened")
            stand_in = os.path.join(folder, "xdg-open")
            with open(stand_in, "w", encoding="ascii") as f:
                f.write(f"#!/bin/sh\nprintf '%s' \"$1\" > {marker}\n")
            os.chmod(stand_in, 0o755)
            path = os.environ.get("PATH", "")
            os.environ["PATH"] = folder + os.pathsep + path
            try:
                for args, opened in [((), False), (("--open",), True)]:
                    with self.subTest(args=args), Server(*args) as server:
                        deadline = time.monotonic() + 5
                        while opened and not os.path.exists(marker) and time.monotonic() < deadline:
                            time.sleep(0.02)
                        time.sleep(0.2)
                        self.assertEqual(os.path.exists(marker), opened)
                        if opened:
                            with open(marker, encoding="ascii") as f:
                                self.assertEqual(f.read(), server.url.strip())
            finally:
                os.environ["PATH"] = path

    def test_a_network_address_is_warned_of(self):
        # Bound on every address, but only ever spoken to over loopback.
        with Server("--host", "0.0.0.0") as server:
            self.assertTrue(server.url.startswith("http://0.0.0.0:"))
            self.assertEqual(server.request("/")[0], 200)
            server.process.send_signal(signal.SIGTERM)
            server.process.wait(timeout=5)
            self.assertIn(b"reachable from the network", server.process.stderr.read())
        with Server() as server:
            server.process.send_signal(signal.SIGTERM)
            server.process.wait(timeout=5)
            self.assertNotIn(b"warning", server.process.stderr.read())


if __name__ == "__main__":
    CONTFRAC, WEB_DIR, KATEX_DIR = sys.argv[1:4]
    ASAN = "--asan" in sys.argv[4:]
    unittest.main(argv=sys.argv[:1], verbosity=1)
