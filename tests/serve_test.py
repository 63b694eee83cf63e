#!/usr/bin/env python3
"""contfrac serve over loopback: the API against the command's own bytes, every status, the
page's files, the limits of time and memory, and the stop.  Each server is started with
--port 0 on 127.0.0.1 and killed at the end whatever happens.

Usage: serve_test.py CONTFRAC WEB_DIR KATEX_DIR [--asan] [TEST...]
"""

import http.client
import json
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


# Every wait is for an event, and a deadline this long only turns a hang into a failure.
PATIENCE = 120


def wait_until(condition, seconds=PATIENCE):
    """Whether condition() came true within the seconds, asked every 20 ms."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def alive(pid):
    """Whether the process runs: neither gone nor a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat", encoding="latin-1") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Server:
    """`contfrac serve --port 0 ARGS` with its URL read from its first line."""

    def __init__(self, *args, pass_fds=()):
        self.process = subprocess.Popen([CONTFRAC, "serve", "--port", "0", *args],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, pass_fds=pass_fds)
        ready, _, _ = select.select([self.process.stdout], [], [], PATIENCE)
        if not ready:
            self.close()
            raise AssertionError(f"no URL within {PATIENCE} s")
        self.url = self.process.stdout.readline().decode()
        if not self.url.startswith("http://"):
            self.close()
            raise AssertionError(f"no URL but {self.url!r}")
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

    def stop(self, sig=signal.SIGTERM):
        """Sends the signal; the status, or None if the server has not ended in PATIENCE."""
        self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            return None

    def request(self, path, method="GET", headers=None, timeout=PATIENCE, address="127.0.0.1"):
        connection = http.client.HTTPConnection(address, self.port, timeout=timeout)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def children(self):
        return children_of(self.process.pid)

    def send(self, path):
        """A socket whose request for path has gone out, its answer left unread."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=PATIENCE)
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                  "Connection: close\r\n\r\n".encode())
        return s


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


def read_to_end(s):
    """What the server sent on the socket until it closed it."""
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


def raw_exchange(port, data, timeout=PATIENCE):
    """Sends bytes as they are and reads until the server closes; what it answered."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return read_to_end(s)


def network_address():
    """An IPv4 address of this machine other than loopback, or None."""
    try:
        run = subprocess.run(["ip", "-4", "-o", "addr", "show"], capture_output=True, text=True,
                             timeout=PATIENCE, check=False)
        for word in run.stdout.split():
            address = word.split("/")[0]
            if "/" in word and address.count(".") == 3 and not address.startswith("127."):
                return address
    except OSError:
        pass
    # The address a datagram to a documentation network would leave from; no packet is sent.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))
            address = s.getsockname()[0]
        except OSError:
            return None
    return None if address.startswith("127.") or address == "0.0.0.0" else address


# Two computations that run for hours on any machine in a few MiB: one writes at once and
# goes on (the first 10^7 square triangular numbers, 7.7*10^13 digits in all), one says
# nothing until its end (the regulator of 10^60 + 7, over half the period of its root,
# some 10^30 terms where the period is near the root, as for almost every N; sqrt streams
# them at about 10^7 a second).  A test that needs work to go on past a point uses these,
# with a time limit that ends them only where the test asks for it.
STREAMING = api_path("triangular", ["10000000"])
SILENT = api_path("pell", ["1" + "0" * 59 + "7"], {"regulator": "1"})
HOUR = "3600"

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
    # The page's worksheets: a sheet of a seed, and the kinds asked for in turn.
    ("worksheet", [], {"count": "12", "seed": "18446744073709551615", "difficulty": "medium"}),
    ("worksheet", [], {"exercises": "fraction,equation", "count": "3"}),
    # An equation in integers, its working and a leading sign that is no option.
    ("diophantine", ["x^2 - 2y^2 = 7"], {"steps": "1", "solutions": "2"}),
    ("diophantine", ["-x^2 + y^2 = 1"], {}),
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
    ("worksheet", [], {"count": "101"}),
    ("worksheet", [], {"latex": "1"}),
    ("worksheet", ["7"], {}),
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
        # No question here comes near a limit of ten minutes, however loaded the machine.
        cls.server = Server("--workers", "4", "--time-limit", "600")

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

    def test_more_parameters_than_the_limit_are_refused_not_cut(self):
        # 1024 parameters are read, all of them; one more is refused whole, never answered
        # for the first 1024.  Each "arg=2" is 6 bytes: the line stays under 8 KiB.
        for count, expected in [(1024, 200), (1025, 400)]:
            with self.subTest(count=count):
                status, _, body = self.server.request("/api/sqrt?" + "&".join(["arg=2"] * count))
                self.assertEqual(status, expected, body[:200])
                if expected == 200:
                    self.assertEqual(body, run_command(command_line("sqrt", ["2"] * count)).stdout)
                else:
                    self.assertEqual(error_of(body), "too many parameters: more than 1024")

    def test_a_request_line_over_16_kib_is_414(self):
        status, _, body = self.server.request("/api/real?arg=" + "1" * (17 * 1024))
        self.assertEqual(status, 414, body)

    def test_a_head_beyond_its_cap_is_cut(self):
        # Header lines of 4 KiB each, past the 64 KiB of a request's head: a 400 and the end
        # of the connection.  The whole head comes at once, well within its time, so without
        # the cap it would be read and answered 200.
        head = f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\n".encode()
        pad = b"X-Pad: " + b"a" * 4000 + b"\r\n"
        answer = raw_exchange(self.server.port, head + pad * 20 + b"\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 400"), answer[:100])

    def test_slow_clients_cannot_hold_a_connection(self):
        # One silent, one writing a header line every half second: the first is closed at
        # the idle time (5 s), the second at the time a head may take (10 s), each counted
        # by the server's clock from after the client's start, so never sooner.  A client
        # held holds on for the 90 s it tries; the bound of 60 s leaves a loaded machine
        # its slack.  The dribbler's 10 s stand only if no gap between its lines came near
        # the 5 s that a read may wait.
        closed = {}
        gaps = {"dribbling": 0.0}

        def hold(name, dribble):
            start = last = time.monotonic()
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=30) as s:
                if dribble:
                    s.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\n".encode())
                while time.monotonic() - start < 90:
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
                        now = time.monotonic()
                        gaps[name] = max(gaps[name], now - last)
                        last = now
            closed[name] = time.monotonic() - start

        threads = [threading.Thread(target=hold, args=("silent", False)),
                   threading.Thread(target=hold, args=("dribbling", True))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertTrue(4.9 < closed["silent"] < 60, closed)
        self.assertLess(closed["dribbling"], 60, closed)
        if gaps["dribbling"] < 4:
            self.assertGreater(closed["dribbling"], 9.9, (closed, gaps))

    def test_a_reader_that_pauses_gets_the_whole_answer(self):
        # 8 MB of answers, far past what the pipe and the sockets hold, read after a pause of
        # 8 s: a browser busy drawing, a phone on a slow network.  The server's writes wait for
        # it, within the response's whole deadline.
        operands = ["2..50000"]
        expected = run_command(command_line("sqrt", operands)).stdout
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=60)
        try:
            connection.request("GET", api_path("sqrt", operands))
            response = connection.getresponse()
            self.assertEqual(response.status, 200)
            time.sleep(8)
            try:
                body = response.read()
            except (http.client.HTTPException, ValueError, OSError) as cut:
                self.fail(f"the answer was cut after the pause: {cut!r}")
            self.assertEqual(body, expected)
        finally:
            connection.close()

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
        # Answers gone out: a 200 whose stream ends with the error; none yet: a 422.  The
        # deadline is the server's clock, so never before the limit; the work runs for hours,
        # so an end within a minute after it is the limit's on any machine.  The stream's
        # limit of 15 s leaves its first answer time to come on two busy cores under the
        # sanitizers, where a child takes seconds to start.
        for path, limit, expected in [(STREAMING, 15, 200), (SILENT, 1, 422)]:
            with self.subTest(path=path), Server("--time-limit", str(limit)) as server:
                start = time.monotonic()
                status, _, body = server.request(path, timeout=limit + 2 * PATIENCE)
                elapsed = time.monotonic() - start
                self.assertEqual(status, expected, body[-200:])
                self.assertTrue(limit <= elapsed < limit + PATIENCE, elapsed)
                last = body.splitlines()[-1]
                self.assertIn(b'"limit":"time"', last)
                self.assertIn("time limit", error_of(last))
                self.assertTrue(wait_until(lambda: not server.children()), server.children())

    def test_a_client_gone_ends_its_child(self):
        # The work runs for hours and the limit is an hour: only the client's going ends it.
        # The stream is closed once its first bytes have come, the silent one once its child
        # runs.
        with Server("--time-limit", HOUR) as server:
            for path in (STREAMING, SILENT):
                with self.subTest(path=path):
                    with server.send(path) as s:
                        self.assertTrue(wait_until(server.children))
                        if path == STREAMING:
                            self.assertTrue(s.recv(12).startswith(b"HTTP/1.1 200"))
                    self.assertTrue(wait_until(lambda: not server.children()), server.children())

    def test_progress_is_passed_on_and_a_cancel_ends_the_child(self):
        # progress=1: the silent work's progress lines come as {"progress": …} once it draws
        # them (a status 200 then), never in its answers; a usage error is still its 400.
        # Closing the stream after the first line is a cancel: the child must be gone.
        with Server("--time-limit", HOUR) as server:
            status, _, body = server.request(api_path("real", ["1+"], {"progress": "1"}))
            self.assertEqual(status, 400, body)
            status, _, body = server.request(api_path("real", ["pi"], {"terms": "5", "progress": "1"}))
            lines = [json.loads(line) for line in body.splitlines()]
            self.assertEqual((status, [l for l in lines if "progress" not in l]),
                             (200, [json.loads(run_command(["real", "pi", "--terms", "5", "--json"]).stdout)]))
            with server.send(SILENT + "&progress=1") as s:
                s.settimeout(PATIENCE)
                got = b""
                while b'terms of pell' not in got and len(got) < 65536:
                    more = s.recv(4096)
                    if not more:
                        break
                    got += more
                self.assertTrue(got.startswith(b"HTTP/1.1 200"), got[:200])
                self.assertRegex(got, rb'\{"progress":"\d+ terms of pell 10{59}7"\}\r?\n')
                self.assertTrue(server.children())
            self.assertTrue(wait_until(lambda: not server.children()), server.children())

    def test_past_the_memory_limit_and_ten_at_once(self):
        # An allocation that fails, and an answer the command sees cannot fit before it
        # begins (x_j of pell 2 for j = 10^11 has 3.8*10^10 digits): each a 422 that names
        # the limit, then the command's own words.  The allocation fails after a second's
        # work here, tens of seconds' on a loaded machine: the time limit is far beyond.
        if ASAN:
            self.skipTest("AddressSanitizer's address space admits no RLIMIT_AS")
        hogs = [(api_path("real", ["2^300000000"]), "out of memory"),
                (api_path("pell", ["2"], {"solutions": "100000000000"}),
                 "pell 2 --solutions 100000000000 needs more than ")]
        with Server("--memory-limit", "128M", "--workers", "4", "--time-limit", "600") as server:
            for hog, words in hogs:
                with self.subTest(hog=hog):
                    status, _, body = server.request(hog)
                    self.assertEqual(status, 422, body)
                    self.assertIn(b'"limit":"memory"', body)
                    self.assertTrue(error_of(body).startswith(
                        "memory limit of 128 MiB reached: " + words), error_of(body))
            # Ten at once, and a small question beside them answered all the same.
            hog = hogs[0][0]
            results = []
            threads = [threading.Thread(target=lambda: results.append(
                           server.request(hog, timeout=10 * PATIENCE)))
                       for _ in range(10)]
            for t in threads:
                t.start()
            status, _, body = server.request(api_path("sqrt", ["61"]), timeout=10 * PATIENCE)
            for t in threads:
                t.join()
            self.assertEqual(status, 200)
            self.assertIn(b'"period":11', body)
            self.assertEqual(sorted(r[0] for r in results), [422] * 10)
            self.assertEqual(server.request(api_path("sqrt", ["7"]))[0], 200)

    def test_every_unit_of_the_memory_limit_and_its_least(self):
        # The limit as read comes back in the 422 of an answer sure not to fit (pell 2's
        # x_j for j = 10^13, 2.5 TB at least).  At the least limit, each kind of work runs,
        # with one worker so that the children get every core as their --jobs.
        if ASAN:
            self.skipTest("AddressSanitizer's address space admits no RLIMIT_AS")
        too_big = api_path("pell", ["2"], {"solutions": "10000000000000"})
        for given, named in [("67108864", "64 MiB"), ("65536K", "64 MiB"), ("65536KiB", "64 MiB"),
                             ("64M", "64 MiB"), ("64MiB", "64 MiB"), ("64MB", "64 MiB"),
                             ("1G", "1 GiB"), ("1GiB", "1 GiB"), ("3g", "3 GiB"),
                             ("1T", "1024 GiB"), ("1TiB", "1024 GiB")]:
            with self.subTest(limit=given), Server("--memory-limit", given, "--workers", "1",
                                                   "--time-limit", "600") as server:
                status, _, body = server.request(too_big)
                self.assertEqual(status, 422, body)
                self.assertIn(f"memory limit of {named} reached", error_of(body))
                if given == "64M":
                    for sub, operands, options in [("sqrt", ["61"], {}), ("pell", ["61"], {}),
                                                   ("real", ["pi"], {}), ("root", ["x^2-2"], {}),
                                                   ("approx", ["pi"], {}),
                                                   ("value", ["2 ( 1 1 1 4 )"], {})]:
                        expected = run_command(command_line(sub, operands, options))
                        status, _, body = server.request(api_path(sub, operands, options))
                        self.assertEqual((status, body), (200, expected.stdout), sub)

    def test_one_worker_queues_64_before_503(self):
        # One worker held by silent work of hours under a limit of an hour (silent, so that
        # no write of it waits on this client), then 74 small questions:
        # 64 wait (the queue's floor) and 10 are refused at once with Retry-After.  A refusal
        # comes only while the worker is busy and the queue full, so once ten have come every
        # question has found its place; then the long one's client goes, and the 64 are
        # answered in turn.
        with Server("--workers", "1", "--time-limit", HOUR) as server:
            sockets = []
            try:
                long = server.send(SILENT)
                sockets.append(long)
                self.assertTrue(wait_until(server.children))
                waiting = [server.send(api_path("sqrt", ["61"])) for _ in range(74)]
                sockets += waiting
                refused = []
                deadline = time.monotonic() + PATIENCE
                while len(refused) < 10 and time.monotonic() < deadline:
                    ready, _, _ = select.select(waiting, [], [], 0.5)
                    for s in ready:
                        refused.append(read_to_end(s))
                        waiting.remove(s)
                self.assertEqual(len(refused), 10)
                for answer in refused:
                    self.assertTrue(answer.startswith(b"HTTP/1.1 503"), answer[:80])
                    self.assertIn(b"Retry-After: 1\r\n", answer)
                long.close()
                answers = [read_to_end(s) for s in waiting]
                self.assertEqual(len(answers), 64)
                for answer in answers:
                    self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:80])
                    self.assertIn(b'"period":11', answer)
            finally:
                for s in sockets:
                    s.close()
            self.assertEqual(server.request(api_path("sqrt", ["61"]))[0], 200)


class Command(unittest.TestCase):
    @staticmethod
    def cut_short(server):
        try:
            server.request(STREAMING)
        except (http.client.HTTPException, OSError):
            pass  # cut by the stop

    def test_stop_by_sigterm_and_sigint(self):
        # Stopped within the second that is its contract; 20 s is the slack of a loaded
        # machine, and a stop that waited for the work, which runs for hours under a limit
        # of an hour, would take far longer.
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name), Server("--time-limit", HOUR) as server:
                threading.Thread(target=self.cut_short, args=(server,), daemon=True).start()
                self.assertTrue(wait_until(server.children))
                children = server.children()
                start = time.monotonic()
                status = server.stop(sig)
                self.assertLess(time.monotonic() - start, 20)
                self.assertEqual(status, 0)
                self.assertTrue(wait_until(lambda: not any(map(alive, children))), children)

    def test_computations_die_with_a_killed_server(self):
        # SIGKILL leaves the server no stop of its own: its children must end with it.
        with Server("--workers", "2", "--time-limit", HOUR) as server:
            sockets = [server.send(SILENT) for _ in range(2)]
            children = []
            try:
                self.assertTrue(wait_until(lambda: len(server.children()) == 2))
                children = server.children()
                server.process.kill()
                server.process.wait(timeout=PATIENCE)
                self.assertTrue(wait_until(lambda: not any(map(alive, children))),
                                [pid for pid in children if alive(pid)])
            finally:
                for s in sockets:
                    s.close()
                for pid in children:
                    if alive(pid):
                        os.kill(pid, signal.SIGKILL)

    def test_a_busy_port_is_one_line_and_status_1(self):
        with Server() as server:
            busy = subprocess.run([CONTFRAC, "serve", "--port", str(server.port)],
                                  capture_output=True, timeout=PATIENCE, check=False)
            self.assertEqual((busy.returncode, busy.stdout), (1, b""))
            lines = busy.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(str(server.port), lines[0])

    def test_bad_options_are_usage_errors(self):
        for args in (["--port", "65536"], ["--port", "x"], ["--workers", "0"],
                     ["--time-limit", "0"], ["--memory-limit", "1X"], ["--memory-limit", "1M"],
                     ["--memory-limit", "67108863"], ["--memory-limit", "65535K"],
                     ["--memory-limit", "64Mi"], ["--memory-limit", "99999999999T"],
                     ["--host", ""], ["8080"]):
            with self.subTest(args=args):
                run = subprocess.run([CONTFRAC, "serve", *args], capture_output=True,
                                     timeout=PATIENCE, check=False)
                self.assertEqual((run.returncode, run.stdout), (2, b""))
                self.assertTrue(run.stderr.startswith(b"contfrac: "))

    def test_open_runs_xdg_open_only_when_asked(self):
        # A stand-in xdg-open on the PATH writes down the URL it was given.  The write end of
        # a pipe goes to the server and from it to anything it starts: its end of file says
        # that the server and any xdg-open it ran have ended, when the marker is all written
        # or never will be.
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
                    read_end, write_end = os.pipe()
                    try:
                        with self.subTest(args=args), Server(*args, pass_fds=(write_end,)) as server:
                            os.close(write_end)
                            write_end = -1
                            self.assertEqual(server.stop(), 0)
                            ready, _, _ = select.select([read_end], [], [], PATIENCE)
                            self.assertTrue(ready and os.read(read_end, 1) == b"")
                            self.assertEqual(os.path.exists(marker), opened)
                            if opened:
                                with open(marker, encoding="ascii") as f:
                                    self.assertEqual(f.read(), server.url.strip())
                    finally:
                        os.close(read_end)
                        if write_end >= 0:
                            os.close(write_end)
            finally:
                os.environ["PATH"] = path

    def test_a_network_address_is_warned_of(self):
        with Server("--host", "0.0.0.0") as server:
            self.assertTrue(server.url.startswith("http://0.0.0.0:"))
            self.assertEqual(server.request("/")[0], 200)
            self.assertEqual(server.stop(), 0)
            self.assertIn(b"reachable from the network", server.process.stderr.read())
        with Server() as server:
            self.assertEqual(server.stop(), 0)
            self.assertNotIn(b"warning", server.process.stderr.read())

    def test_every_address_answers_on_the_machine_s_own(self):
        # Bound on 0.0.0.0, a request to the machine's own address names it in its Host; a
        # name of another server is refused there too.
        address = network_address()
        if address is None:
            self.skipTest("this machine has no IPv4 address but loopback")
        with Server("--host", "0.0.0.0") as server:
            for host, expected in [(f"{address}:{server.port}", 200),
                                   (f"localhost:{server.port}", 200),
                                   (f"evil.example:{server.port}", 403),
                                   (f"{address}:{server.port + 1}", 403)]:
                with self.subTest(host=host):
                    status, _, body = server.request("/", headers={"Host": host}, address=address)
                    self.assertEqual(status, expected, body[:200])


if __name__ == "__main__":
    CONTFRAC, WEB_DIR, KATEX_DIR = sys.argv[1:4]
    ASAN = "--asan" in sys.argv[4:]
    # Any other words name the tests to run: Limits, Command.test_stop_by_sigterm_and_sigint.
    unittest.main(argv=sys.argv[:1] + [a for a in sys.argv[4:] if a != "--asan"], verbosity=1)
