"""lumen-nlu serve on 127.0.0.1 (port 0), through the standard library's
HTTP client: the endpoints, the refusals, the limits, reload and stop, and
the playground in headless Chromium when it is installed.

Every wait is bounded: a server that hangs fails the test instead of
holding it, and every server started is killed at the end.
"""
import contextlib
import http.client
import json
import os
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from clitest import CLI_DATA, EXAMPLES, MUSIC, OK, TOOL, USAGE, WEATHER, ToolTestCase

WAIT = 10  # seconds any one step may take


class Server:
    """One lumen-nlu serve process and the address it printed."""

    def __init__(self, home, *args, config=MUSIC):
        self.stderr_path = os.path.join(home, "serve.err")
        self._stderr = open(self.stderr_path, "wb")
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
        self.process = subprocess.Popen(
            [TOOL, "-q", "serve", "--config", config, "--listen", "127.0.0.1:0", *args],
            stdout=subprocess.PIPE, stderr=self._stderr, env=env)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("listening on http://127.0.0.1:"):
            self.kill()
            raise AssertionError(f"no listening line: {line!r}\n{self.stderr()}")
        self.port = int(line.strip().rsplit(":", 1)[1])

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)

    def request(self, method, path, body=None, headers=None):
        """(status, headers, body bytes) on a fresh connection."""
        c = self.connection()
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body).encode()
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            c.close()

    def json(self, method, path, body=None, headers=None):
        status, _, data = self.request(method, path, body, headers)
        return status, json.loads(data)

    def settled_metrics(self, headers=None):
        """/metrics once every earlier request is counted: a request is
        counted when the server's completion report runs, which may come
        just after the client has read its answer. Bounded by WAIT."""
        deadline = time.monotonic() + WAIT
        while True:
            status, response_headers, data = self.request("GET", "/metrics", headers=headers)
            metrics = {}
            for line in data.decode().splitlines():
                if line and not line.startswith("#"):
                    name, value = line.rsplit(" ", 1)
                    metrics[name] = float(value)
            # The /metrics request itself is in flight while it is answered.
            if metrics.get("lumen_nlu_requests_in_flight") == 1 or time.monotonic() > deadline:
                return status, response_headers, metrics
            time.sleep(0.05)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        try:
            return self.process.wait(WAIT)
        finally:
            self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(WAIT)
        self.process.stdout.close()
        self._stderr.close()


def parse_lines(config, queries, *flags):
    """What lumen-nlu parse prints for queries: one line each."""
    done = subprocess.run([TOOL, "-q", "parse", "--no-services", "--config", config, *flags],
                          input="\n".join(queries).encode() + b"\n", capture_output=True,
                          timeout=60)
    return done.stdout.decode().splitlines()


QUERIES = ["play imagine by john lennon", "start adele", "play", "nothing at all", "",
           "play  imagine", "PLAY Imagine"]


class ServeTestCase(ToolTestCase):
    def serve(self, *args, config=MUSIC):
        server = Server(self.home, *args, config=config)
        self.addCleanup(server.kill)
        return server


class EndpointsTest(ServeTestCase):
    def test_answers_are_what_parse_prints(self):
        server = self.serve("--no-services")
        expected = parse_lines(MUSIC, QUERIES)
        for query, line in zip(QUERIES, expected):
            with self.subTest(query=query):
                # GET with form encoding ('+' and %20 both spaces), and POST.
                form = urllib.parse.urlencode({"q": query})
                status, _, body = server.request("GET", "/v1/parse?x=1&" + form)
                self.assertEqual((status, body.decode()), (200, line + "\n"))
                quoted = urllib.parse.quote(query)
                status, _, body = server.request("GET", "/v1/parse?q=" + quoted)
                self.assertEqual((status, body.decode()), (200, line + "\n"))
                status, headers, body = server.request("POST", "/v1/parse", {"query": query})
                self.assertEqual((status, body.decode()), (200, line + "\n"))
                self.assertEqual(headers["Content-Type"], "application/json; charset=utf-8")
        status, body = server.json("POST", "/v1/parse", {"queries": QUERIES})
        self.assertEqual(status, 200)
        self.assertEqual(body, {"answers": [json.loads(line) for line in expected]})
        status, body = server.json("POST", "/v1/parse", {"queries": []})
        self.assertEqual((status, body), (200, {"answers": []}))

    def test_alternatives_are_what_parse_prints_with_them(self):
        server = self.serve("--no-services")
        expected = parse_lines(MUSIC, QUERIES, "--alternatives", "2")
        status, body = server.json("POST", "/v1/parse", {"queries": QUERIES, "alternatives": 2})
        self.assertEqual(status, 200)
        self.assertEqual(body, {"answers": [json.loads(line) for line in expected]})
        status, _, body = server.request("POST", "/v1/parse",
                                         {"query": QUERIES[0], "alternatives": 2})
        self.assertEqual((status, body.decode()), (200, expected[0] + "\n"))
        for bad in (0, 17, "2", 1.5):
            with self.subTest(alternatives=bad):
                status, body = server.json("POST", "/v1/parse",
                                           {"query": "play", "alternatives": bad})
                self.assertEqual(status, 400)

    def test_non_ascii_queries(self):
        server = self.serve("--no-services", config=WEATHER)
        queries = ["北京明天天气怎么样", "上海天气", "天气"]
        expected = parse_lines(WEATHER, queries)
        status, body = server.json("POST", "/v1/parse", {"queries": queries})
        self.assertEqual(status, 200)
        self.assertEqual(body["answers"], [json.loads(line) for line in expected])
        status, _, data = server.request(
            "GET", "/v1/parse?q=" + urllib.parse.quote_plus(queries[0]))
        self.assertEqual(data.decode(), expected[0] + "\n")

    def test_a_query_the_engine_fails_is_a_200_with_the_error_member(self):
        # The rule this query reaches does not compile: the parser fails.
        config = os.path.join(CLI_DATA, "bad_rule.json")
        server = self.serve("--no-services", "--intent-metrics", config=config)
        queries = ["turn on the fan", "hello"]
        expected = parse_lines(config, queries)
        self.assertIn('"error":{"code":-2,"stage":"parser"}', expected[0])
        status, _, data = server.request("POST", "/v1/parse", {"query": queries[0]})
        self.assertEqual((status, data.decode()), (200, expected[0] + "\n"))
        status, body = server.json("POST", "/v1/parse", {"queries": queries})
        self.assertEqual((status, body["answers"]), (200, [json.loads(line) for line in expected]))
        # Counted by the stage that failed, and the answers by intent.
        _, _, metrics = server.settled_metrics()
        self.assertEqual({k: v for k, v in metrics.items()
                          if k.startswith(("lumen_nlu_failed_queries_total",
                                           "lumen_nlu_answers_total"))},
                         {'lumen_nlu_failed_queries_total{stage="tagger"}': 0,
                          'lumen_nlu_failed_queries_total{stage="parser"}': 2,
                          'lumen_nlu_failed_queries_total{stage="ranker"}': 0,
                          'lumen_nlu_failed_queries_total{stage="other"}': 0,
                          'lumen_nlu_answers_total{intent="unknown"}': 1})
        self.assertEqual(metrics["lumen_nlu_engine_failures_total"], 2)

    def test_a_stored_copy_answers_and_says_so(self):
        # As parse: with services, a copy an update stored answers instead
        # of --config, and one line of the tool's own says so.
        state = os.path.join(self.home, "state.db")
        with open(MUSIC, encoding="utf-8") as f:
            stored = json.load(f)
        stored["version"] = 4
        with sqlite3.connect(state) as db:
            db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")
            db.execute("INSERT INTO kv VALUES (?, ?)",
                       ("corvel_nlu_remote_config", json.dumps(stored).encode()))
        server = self.serve("--state", state)
        status, body = server.json("POST", "/v1/parse", {"query": "start adele"})
        self.assertEqual((status, body["version"]), (200, 4))
        self.assertIn("answering from the stored copy in %s (version 4), not from --config %s "
                      "(version 3)" % (state, MUSIC), server.stderr())

    def test_answers_carry_canonical_values_as_parse_prints_them(self):
        config = self.values_config()
        server = self.serve("--no-services", config=config)
        queries = ["go to the sitting room", "定时一个半小时", "add a few apples"]
        expected = parse_lines(config, queries)
        self.assertIn('"canonical":"living room"', expected[0])
        status, body = server.json("POST", "/v1/parse", {"queries": queries})
        self.assertEqual(status, 200)
        self.assertEqual(body["answers"], [json.loads(line) for line in expected])
        status, _, data = server.request("GET", "/v1/parse?q=" + urllib.parse.quote(queries[1]))
        self.assertEqual((status, data.decode()), (200, expected[1] + "\n"))

    def test_explain_is_the_trace_explain_prints(self):
        server = self.serve("--no-services")
        query = "play imagine by john lennon"
        run = self.run_tool("-q", "explain", "--json", "--config", MUSIC, query)
        self.assertExit(run, OK)
        status, body = server.json("POST", "/v1/explain", {"query": query})
        self.assertEqual((status, body), (200, run.json()))

    def test_health_readiness_metrics_and_page(self):
        server = self.serve("--no-services")
        self.assertEqual(server.json("GET", "/healthz"), (200, {"status": "up"}))
        self.assertEqual(server.json("GET", "/readyz"), (200, {"status": "ready", "version": 3}))
        for _ in range(3):
            server.request("GET", "/v1/parse?q=play+imagine")
        server.request("GET", "/nowhere")
        status, headers, metrics = server.settled_metrics()
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/plain; version=0.0.4"))
        self.assertEqual(metrics['lumen_nlu_requests_total{endpoint="/v1/parse",code="200"}'], 3)
        self.assertEqual(metrics['lumen_nlu_requests_total{endpoint="other",code="404"}'], 1)
        self.assertEqual(metrics["lumen_nlu_config_version"], 3)
        self.assertEqual(metrics["lumen_nlu_engine_failures_total"], 0)
        self.assertEqual(metrics["lumen_nlu_requests_in_flight"], 1)
        # Answers by intent only with --intent-metrics.
        self.assertFalse([k for k in metrics if k.startswith("lumen_nlu_answers_total")])
        buckets = [(k, v) for k, v in metrics.items()
                   if k.startswith("lumen_nlu_request_duration_seconds_bucket")]
        self.assertEqual(buckets[0][0], 'lumen_nlu_request_duration_seconds_bucket{le="5e-05"}')
        self.assertEqual(buckets[-1][0], 'lumen_nlu_request_duration_seconds_bucket{le="+Inf"}')
        counts = [v for _, v in buckets]
        self.assertEqual(counts, sorted(counts))
        self.assertEqual(counts[-1], metrics["lumen_nlu_request_duration_seconds_count"])
        self.assertGreaterEqual(counts[-1], 6)

        status, headers, page = server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
        self.assertIn("connect-src 'self'", headers["Content-Security-Policy"])
        # Nothing is loaded from elsewhere.
        self.assertNotIn(b"http://", page)
        self.assertNotIn(b"https://", page)

        # One access line per request: method, path without its query, status, time.
        err = server.stderr()
        self.assertRegex(err, r'lumen-nlu: access "GET /v1/parse" 200 \d+us\n')
        self.assertRegex(err, r'lumen-nlu: access "GET /nowhere" 404 \d+us\n')
        self.assertNotIn("q=play", err)


class RefusalsTest(ServeTestCase):
    def test_each_bad_request_gets_its_status_and_the_server_goes_on(self):
        server = self.serve("--no-services", "--max-body", "1000")
        big = json.dumps({"query": "x" * 2000}).encode()
        cases = [
            ("POST", "/v1/parse", b'{"query": ', 400, "not JSON"),
            ("POST", "/v1/parse", b"[1]", 400, "not a JSON object"),
            ("POST", "/v1/parse", b"{}", 400, "needs one of"),
            ("POST", "/v1/parse", b'{"query": "a", "queries": []}', 400, "needs one of"),
            ("POST", "/v1/parse", b'{"query": 7}', 400, "not a string"),
            ("POST", "/v1/parse", b'{"queries": "a"}', 400, "not an array"),
            ("POST", "/v1/parse", b'{"queries": ["a", 1]}', 400, '"queries"[1] is not a string'),
            ("POST", "/v1/parse", b'{"query": "play \xff"}', 400, "not UTF-8"),
            ("POST", "/v1/parse", b'{"query": "\xed\xa0\x80"}', 400, "not UTF-8"),
            ("POST", "/v1/parse", b'{"query": "\\udc00"}', 400, "not UTF-8"),
            ("POST", "/v1/explain", b'{"q": "a"}', 400, "no \"query\""),
            ("GET", "/v1/parse?q=play%FF", None, 400, "q is not UTF-8"),
            ("GET", "/v1/parse?q=play%C0%A0", None, 400, "q is not UTF-8"),
            ("GET", "/v1/parse?q=play%G1", None, 400, "malformed"),
            ("GET", "/v1/parse?q=play%00imagine", None, 400, "q holds a NUL byte"),
            ("POST", "/v1/parse", b'{"query": "play\\u0000imagine"}', 400, "holds a NUL"),
            ("GET", "/v1/parse?query=play", None, 400, "no q"),
            ("POST", "/v1/parse", big, 413, "larger than 1000 bytes"),
            ("GET", "/v2/parse", None, 404, "no such path"),
            ("GET", "/v1/parse/", None, 404, "no such path"),
            ("DELETE", "/v1/parse", None, 405, "GET, HEAD, POST"),
            ("GET", "/v1/explain", None, 405, "POST"),
            ("POST", "/healthz", b"{}", 405, "GET, HEAD"),
        ]
        for method, path, body, code, message in cases:
            with self.subTest(method=method, path=path, body=body):
                status, headers, data = server.request(method, path, body)
                answer = json.loads(data)
                self.assertEqual(status, code)
                self.assertEqual(answer["status"], code)
                self.assertIn(message, answer["message"])
                if code == 405:
                    self.assertEqual(headers["Allow"], message)
        self.assertEqual(server.json("GET", "/v1/parse?q=start+adele")[1]["intent"],
                         "play_artist")

    def test_hostile_connections_are_closed_without_disturbing_others(self):
        server = self.serve("--no-services", "--max-body", "1000", "--timeout", "1",
                            "--max-connections", "3", "--threads", "1")

        def raw(data):
            s = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
            s.sendall(data)
            return s

        def closed(s):
            # True once the server has closed the connection (an answer
            # first is allowed); bounded by the socket's timeout.
            try:
                while s.recv(65536):
                    pass
                return True
            except ConnectionResetError:
                return True

        # A chunked body that passes the limit cannot be answered first: the
        # connection is closed.
        s = raw(b"POST /v1/parse HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                b"400\r\n" + b"x" * 1024 + b"\r\n")
        self.assertTrue(closed(s))
        s.close()
        # A client that stops halfway through its request is timed out.
        started = time.monotonic()
        s = raw(b"GET /v1/parse?q=play HTTP/1.1\r\nHo")
        self.assertTrue(closed(s))
        s.close()
        self.assertLess(time.monotonic() - started, WAIT)
        # With the connections all taken, one more is refused.
        idle = [raw(b"") for _ in range(3)]
        time.sleep(0.2)
        extra = raw(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(closed(extra))
        extra.close()
        for s in idle:
            s.close()
        # Good clients are served throughout (once the idle connections'
        # places are free); nothing is left in flight.
        deadline = time.monotonic() + WAIT
        while True:
            try:
                status, _, metrics = server.settled_metrics()
                break
            except (ConnectionError, http.client.HTTPException):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.1)
        self.assertEqual(status, 200)
        self.assertEqual(metrics["lumen_nlu_requests_in_flight"], 1)
        self.assertEqual(server.json("GET", "/v1/parse?q=play+imagine")[1]["intent"],
                         "play_song")

    def test_a_token_guards_the_api_but_not_the_health_checks_or_the_page(self):
        token = self.write("token", "s3cret-token\n")
        server = self.serve("--no-services", "--token-file", token)
        good = {"Authorization": "Bearer s3cret-token"}
        cases = [
            ("GET", "/v1/parse?q=play", {}, 401),
            ("GET", "/v1/parse?q=play", {"Authorization": "Bearer s3cret-tokex"}, 401),
            ("GET", "/v1/parse?q=play", {"Authorization": "Bearer s3cret-token2"}, 401),
            ("GET", "/v1/parse?q=play", {"Authorization": "s3cret-token"}, 401),
            ("POST", "/v1/explain", {}, 401),
            ("GET", "/metrics", {}, 401),
            ("GET", "/v1/parse?q=play", good, 200),
            # The scheme is compared without case, as HTTP says.
            ("GET", "/v1/parse?q=play", {"Authorization": "bearer s3cret-token"}, 200),
            ("GET", "/v1/parse?q=play", {"Authorization": "BEARER s3cret-token"}, 200),
            ("GET", "/metrics", good, 200),
            ("GET", "/healthz", {}, 200),
            ("GET", "/readyz", {}, 200),
            ("GET", "/", {}, 200),
        ]
        for method, path, headers, code in cases:
            with self.subTest(path=path, headers=headers):
                status, answer, _ = server.request(method, path, b"{}" if method == "POST"
                                                   else None, headers)
                self.assertEqual(status, code)
                if code == 401:
                    self.assertEqual(answer["WWW-Authenticate"], "Bearer")

    def test_command_line_refusals(self):
        cases = [
            (["--listen", "0.0.0.0:0"], "--allow-remote"),
            (["--listen", "127.0.0.1"], "HOST:PORT"),
            (["--listen", "127.0.0.1:70000"], "0 to 65535"),
            (["--token-file", self.write("empty", "\n")], "is empty"),
            (["--allow-host", "a b"], "expected a host name"),
            (["--cors-origin", "app.example"], "expected scheme://host"),
            (["--cors-origin", "https://app.example/path"], "expected scheme://host"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.run_tool("serve", "--no-services", "--config", MUSIC, *args,
                                    timeout=WAIT)
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)


def exchange(port, data, source="127.0.0.1", wait=WAIT):
    """What the server sends back for the raw bytes data, up to its close
    (or wait seconds)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=wait, source_address=(source, 0))
    answer = b""
    try:
        s.sendall(data)
        while chunk := s.recv(65536):
            answer += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    finally:
        s.close()
    return answer


def status_of(answer):
    return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.") else 0


class HostileClientsTest(ServeTestCase):
    """One input per class of what a hostile page or client does."""

    def test_a_page_of_another_name_cannot_read_the_server(self):
        # A rebound DNS name reaches a loopback server with its own Host;
        # a page may POST text/plain, forms and multipart without a
        # preflight.
        server = self.serve("--no-services", "--allow-host", "nlu.internal")
        body = b'{"query": "start adele"}'
        hosts = [
            (b"Host: evil.example\r\nOrigin: http://evil.example\r\n", 421),
            (b"Host: evil.example:%d\r\n" % server.port, 421),
            (b"Host: 127.0.0.1.evil.example\r\n", 421),
            (b"", 400),
            (b"Host: localhost:1\r\n", 200),
            (b"Host: LOCALHOST\r\n", 200),
            (b"Host: 127.9.9.9\r\n", 200),
            (b"Host: [::1]:8080\r\n", 200),
            (b"Host: nlu.internal:80\r\n", 200),
        ]
        for host, code in hosts:
            for path in (b"/v1/explain", b"/metrics", b"/"):
                with self.subTest(host=host, path=path):
                    method = b"POST" if path == b"/v1/explain" else b"GET"
                    answer = exchange(server.port, method + b" " + path + b" HTTP/1.1\r\n" + host +
                                      b"Connection: close\r\nContent-Length: %d\r\n\r\n"
                                      % len(body) + body)
                    self.assertEqual(status_of(answer), code)
                    self.assertNotIn(b"Access-Control-Allow-Origin", answer)
                    if code != 200:
                        self.assertIn(b'"status":%d' % code, answer)
        types = [("text/plain", 415), ("application/x-www-form-urlencoded", 415),
                 ("Multipart/Form-Data; boundary=x", 415), ("text/plain;charset=UTF-8", 415),
                 ("application/json", 200), (None, 200)]
        for content_type, code in types:
            with self.subTest(content_type=content_type):
                headers = {"Content-Type": content_type} if content_type else {}
                for path in ("/v1/parse", "/v1/explain"):
                    status, _, data = server.request("POST", path, body, headers)
                    self.assertEqual(status, code, data)

    def test_cors_answers_only_the_origin_named(self):
        server = self.serve("--no-services", "--cors-origin", "https://app.example")
        preflight = {"Origin": "https://app.example", "Access-Control-Request-Method": "POST",
                     "Access-Control-Request-Headers": "content-type"}
        status, headers, _ = server.request("OPTIONS", "/v1/parse", headers=preflight)
        self.assertEqual(status, 204)
        self.assertEqual(headers["Access-Control-Allow-Origin"], "https://app.example")
        self.assertEqual(headers["Access-Control-Allow-Methods"], "GET, HEAD, POST")
        self.assertIn("Content-Type", headers["Access-Control-Allow-Headers"])
        status, headers, _ = server.request("POST", "/v1/parse", {"query": "play"},
                                            {"Origin": "https://app.example",
                                             "Content-Type": "application/json"})
        self.assertEqual((status, headers["Access-Control-Allow-Origin"]),
                         (200, "https://app.example"))
        other = dict(preflight, Origin="https://evil.example")
        status, headers, _ = server.request("OPTIONS", "/v1/parse", headers=other)
        self.assertEqual(status, 405)
        self.assertNotIn("Access-Control-Allow-Origin", headers)

    def test_slow_headers_from_one_address_leave_room_for_other_clients(self):
        server = self.serve("--no-services", "--max-connections", "64",
                            "--max-connections-per-ip", "16", "--header-timeout", "1",
                            "--timeout", "30", "--threads", "2")
        slow = []
        for _ in range(80):
            s = socket.socket()
            s.settimeout(WAIT)
            s.bind(("127.0.0.2", 0))
            try:
                s.connect(("127.0.0.1", server.port))
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            except OSError:
                pass
            slow.append(s)
        open_ = list(slow)
        answered = 0
        deadline = time.monotonic() + WAIT
        # One header line each, well within the idle timeout, while a client
        # of another address asks; the server closes each slow one once its
        # header is late.
        while open_ and time.monotonic() < deadline:
            status, _ = server.json("GET", "/v1/parse?q=start+adele")
            answered += status == 200
            for s in list(open_):
                try:
                    s.sendall(b"X-Slow: 1\r\n")
                    readable, _, _ = select.select([s], [], [], 0)
                    if readable and not s.recv(65536):
                        open_.remove(s)
                except OSError:
                    open_.remove(s)
            time.sleep(0.2)
        for s in slow:
            s.close()
        self.assertEqual(open_, [])
        self.assertGreater(answered, 0)
        self.assertEqual(server.json("GET", "/v1/parse?q=start+adele")[0], 200)

    def test_explain_is_bounded_by_its_size_and_by_how_many_run(self):
        server = self.serve("--no-services", "--max-explain-bytes", "3000", "--max-explains", "1",
                            "--threads", "4")
        status, body = server.json("POST", "/v1/explain", {"query": "play"})
        self.assertEqual(status, 200)
        status, body = server.json("POST", "/v1/explain", {"query": "play imagine by john lennon"})
        self.assertEqual(status, 413)
        self.assertIn("larger than 3000 bytes (--max-explain-bytes)", body["message"])
        # The explain body's own limit: 64 KiB unless --max-explain-body.
        status, body = server.json("POST", "/v1/explain", {"query": "x" * 70000})
        self.assertEqual(status, 413)
        self.assertIn("larger than 65536 bytes", body["message"])
        # One trace at a time: the others meanwhile get 503 with Retry-After.
        query = {"query": " ".join(["play imagine by john lennon"] * 2000)[:60000]}
        results = []

        def ask():
            results.append(server.request("POST", "/v1/explain", query))

        for _ in range(5):
            threads = [threading.Thread(target=ask) for _ in range(8)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(WAIT)
            if any(status == 503 for status, _, _ in results):
                break
        busy = [(status, headers) for status, headers, _ in results if status == 503]
        self.assertTrue(busy)
        self.assertEqual({status for status, _, _ in results} - {413, 503}, set())
        self.assertTrue(all(headers["Retry-After"] == "1" for _, headers in busy))

    def test_framing_a_proxy_could_read_otherwise_is_refused(self):
        server = self.serve("--no-services", "--timeout", "30", "--max-body", "1000")
        head = b"POST /v1/parse HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        cases = [
            (b"Content-Length: 5\r\nContent-Length: 40\r\n\r\nhello", 400),
            (b"Content-Length: 24\r\nContent-Length: 24\r\n\r\n{\"query\": \"start adele\"}", 200),
            # Answered at once, not after the 30 s timeout (the exchange
            # gives up after WAIT).
            (b"Transfer-Encoding: gzip\r\n\r\n", 501),
            (b"Transfer-Encoding: gzip, chunked\r\n\r\n", 501),
            # A client that waits for "100 Continue" gets the 413 before
            # sending its body.
            (b"Content-Length: 5000\r\nExpect: 100-continue\r\n\r\n", 413),
        ]
        for rest, code in cases:
            with self.subTest(rest=rest):
                self.assertEqual(status_of(exchange(server.port, head + b"Connection: close\r\n" +
                                                    rest)), code)

    def test_a_client_that_sends_its_whole_body_reads_the_413(self):
        # http.client writes the body before it reads: the server reads and
        # drops it up to its cap, then answers.
        server = self.serve("--no-services", "--max-body", "1000")
        for size in (2000, 4 << 20):
            with self.subTest(size=size):
                status, body = server.json("POST", "/v1/parse", b"x" * size)
                self.assertEqual(status, 413)
                self.assertIn("larger than 1000 bytes", body["message"])
        self.assertEqual(server.json("GET", "/v1/parse?q=start+adele")[0], 200)

    def test_access_lines_escape_what_the_client_sent(self):
        server = self.serve("--no-services")
        exchange(server.port, b"GET /v1/parse 200 9us HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              b"Connection: close\r\n\r\n")
        exchange(server.port, b'GET /a"b\\c\xff\xc3\xa9 HTTP/1.1\r\nHost: 127.0.0.1\r\n'
                              b"Connection: close\r\n\r\n")
        server.stop()
        lines = [line for line in server.stderr().splitlines() if " access " in line]
        self.assertRegex(lines[0], r'^lumen-nlu: access "GET /v1/parse\\x20200\\x209us" 404 \d+us$')
        self.assertRegex(lines[1], r'^lumen-nlu: access "GET /a\\x22b\\x5Cc%FFé" 404 \d+us$')


def music_with_version(version):
    with open(MUSIC, encoding="utf-8") as f:
        config = json.load(f)
    config["version"] = version
    return json.dumps(config)


class ReloadAndStopTest(ServeTestCase):
    def test_sighup_swaps_the_engine_under_a_client_loop(self):
        config = self.write("music.json", music_with_version(3))
        server = self.serve("--no-services", config=config)
        versions, failures = set(), []
        stop = threading.Event()

        def client():
            c = server.connection()
            while not stop.is_set():
                try:
                    c.request("GET", "/v1/parse?q=play+imagine")
                    r = c.getresponse()
                    body = json.loads(r.read())
                    if r.status != 200 or body["intent"] != "play_song":
                        failures.append((r.status, body))
                    versions.add(body["version"])
                except Exception as e:  # any failed request fails the test
                    failures.append(repr(e))
                    c.close()
                    c = server.connection()
            c.close()

        threads = [threading.Thread(target=client) for _ in range(4)]
        for t in threads:
            t.start()
        try:
            time.sleep(0.2)
            self.write("music.json", music_with_version(4))
            server.process.send_signal(signal.SIGHUP)
            deadline = time.monotonic() + WAIT
            while 4 not in versions and time.monotonic() < deadline:
                time.sleep(0.05)
            # A configuration that does not load keeps the running engine.
            self.write("music.json", "{ not json")
            server.process.send_signal(signal.SIGHUP)
            deadline = time.monotonic() + WAIT
            while "reload failed" not in server.stderr() and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.2)
        finally:
            stop.set()
            for t in threads:
                t.join(WAIT)
        self.assertEqual(failures, [])
        self.assertEqual(versions, {3, 4})
        self.assertEqual(server.json("GET", "/readyz")[1]["version"], 4)
        reloads = [line for line in server.stderr().splitlines() if "reload" in line]
        self.assertEqual(len(reloads), 2, reloads)
        self.assertEqual(reloads[0], "lumen-nlu: reloaded: answering with version 4 (was 3)")
        self.assertRegex(reloads[1], r"^lumen-nlu: reload failed: .*music\.json: .+; "
                                     r"still answering with version 4$")
        self.assertEqual(server.stop(), 0)

    def test_a_request_in_flight_at_sigterm_is_answered_before_the_exit(self):
        server = self.serve("--no-services")
        body = json.dumps({"query": "play imagine"}).encode()
        with socket.create_connection(("127.0.0.1", server.port), timeout=WAIT) as s:
            s.sendall(b"POST /v1/parse HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      b"Content-Length: %d\r\n\r\n" % len(body) + body[:5])
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:  # the server has begun the request
                _, _, metrics = server.request("GET", "/metrics")
                if b"lumen_nlu_requests_in_flight 2" in metrics:
                    break
                time.sleep(0.02)
            server.process.send_signal(signal.SIGTERM)
            time.sleep(0.3)
            self.assertIsNone(server.process.poll())  # draining, not gone
            s.sendall(body[5:])
            answer = b""
            while b"play_song" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer)
        self.assertIn(b'"intent":"play_song"', answer)
        self.assertEqual(server.process.wait(WAIT), 0)
        server.kill()

    def test_sighup_with_services_loads_the_stored_copy_first(self):
        # As a start does: the copy an update stored since answers, not the
        # --config file beside it.
        state = os.path.join(self.home, "state.db")
        with sqlite3.connect(state) as db:
            db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")
            db.execute("INSERT INTO kv VALUES (?, ?)",
                       ("corvel_nlu_remote_config", music_with_version(4).encode()))
        server = self.serve("--state", state)
        self.assertEqual(server.json("GET", "/readyz")[1]["version"], 4)
        with contextlib.closing(sqlite3.connect(state)) as db, db:
            db.execute("UPDATE kv SET value = ? WHERE key = ?",
                       (music_with_version(5).encode(), "corvel_nlu_remote_config"))
        server.process.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + WAIT
        while "reloaded" not in server.stderr() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("lumen-nlu: reloaded: answering with version 5 (was 4)", server.stderr())
        status, body = server.json("POST", "/v1/parse", {"query": "start adele"})
        self.assertEqual((status, body["version"]), (200, 5))
        self.assertEqual(server.stop(), 0)

    def test_sigterm_and_sigint_stop_with_exit_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                server = self.serve("--no-services")
                c = server.connection()  # an idle keep-alive connection does not hold the stop
                c.request("GET", "/healthz")
                c.getresponse().read()
                self.assertEqual(server.stop(sig), 0)
                c.close()

    def test_sixteen_concurrent_clients_get_only_right_answers(self):
        server = self.serve("--no-services", "--threads", "4")
        expected = dict(zip(QUERIES, parse_lines(MUSIC, QUERIES)))
        wrong = []

        def client(n):
            c = server.connection()
            try:
                for i in range(40):
                    query = QUERIES[(n + i) % len(QUERIES)]
                    if i % 2:
                        c.request("GET", "/v1/parse?q=" + urllib.parse.quote_plus(query))
                    else:
                        c.request("POST", "/v1/parse", body=json.dumps({"query": query}))
                    r = c.getresponse()
                    body = r.read().decode()
                    if (r.status, body) != (200, expected[query] + "\n"):
                        wrong.append((query, r.status, body))
            except Exception as e:
                wrong.append(repr(e))
            finally:
                c.close()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(WAIT * 3)
        self.assertEqual(wrong, [])


# An intent of sentence templates, with a constant slot and a list value
# whose canonical value is its "out".
TEMPLATES = json.dumps({"version": 2, "intentMap": {"turn_on": {"templates": [{
    "sentences": ["(turn|switch) on [the] {room} light[s]"],
    "lists": {"room": {"values": ["kitchen", {"in": "(lounge|living room)", "out": "living_room"}]}},
    "slots": {"domain": "light"}}]}}})


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed (scripts/setup)")
class PlaygroundTest(ServeTestCase):
    def page_dom(self, server, query, window=None, context=None):
        """The page's DOM in headless Chromium once it ran query (with context)."""
        profile = tempfile.mkdtemp(prefix="lumen-chromium-", dir=self.home)
        form = {"q": query, **{"context." + k: v for k, v in (context or {}).items()}}
        url = f"http://127.0.0.1:{server.port}/?" + urllib.parse.urlencode(form)
        done = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-background-networking",
             "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile,
             *(["--window-size=" + window] if window else []),
             "--virtual-time-budget=5000", "--dump-dom", url],
            capture_output=True, timeout=60)
        dom = done.stdout.decode("utf-8", "replace")
        self.assertIn('data-answered="true"', dom, done.stderr.decode(errors="replace")[-2000:])
        return dom

    def test_the_page_runs_its_query_and_shows_answer_and_trace(self):
        server = self.serve("--no-services")
        dom = self.page_dom(server, "play imagine by john lennon")
        self.assertIn('<span id="intent">play_song</span>', dom)
        self.assertIn('<span class="slot" data-key="song">imagine<sub>song</sub></span>', dom)
        self.assertIn('<span class="slot" data-key="artist">john lennon<sub>artist</sub></span>',
                      dom)
        self.assertIn("<td>&lt;action&gt; &lt;song&gt; by &lt;artist&gt;</td>", dom)
        self.assertIn("(&lt;action&gt; )?&lt;song&gt;( by &lt;artist&gt;)?", dom)
        # The matched attempt names its rule's text; the configuration its
        # file and version.
        self.assertIn("<td>0: (&lt;action&gt; )?&lt;song&gt;( by &lt;artist&gt;)?</td>", dom)
        self.assertIn('<code id="config-file">' + MUSIC + "</code>", dom)
        self.assertIn('<span id="config-version">3</span>', dom)
        self.assertIn('access "POST /v1/explain" 200', server.stderr())

    def test_the_page_explains_canonical_values_failures_and_misses(self):
        coffee = os.path.join(os.path.dirname(MUSIC), "coffee_en.json")
        cases = [
            # (configuration, query, what the page must hold)
            (coffee, "cancel my espresso",
             ['<td class="canonical">coffee</td>', "<th>canonical</th>"]),
            (os.path.join(CLI_DATA, "bad_rule.json"), "turn on the fan",
             ['<li data-cause="engine_failed">The parser failed (-2): intent turn_device, '
              "rule 0 \"turn &lt;switch&gt; the (&lt;device&gt;\": '(' never closed at "
              "offset 18."]),
            (MUSIC, "play some music",
             ['<li data-cause="no_rule_matched">No rule matched: play_artist was tried with '
              '"&lt;action&gt; some music"']),
            (MUSIC, "hello there", ['<li data-cause="no_tags">No tags:']),
            (MUSIC, "imagine by john lennon",
             ['<li data-cause="matched">Matched: play_song, rule 0']),
            (self.write("templates.json", TEMPLATES), "turn on the lounge lights",
             ['<li data-cause="template">Matched by a sentence template of turn_on; constant '
              "slots domain=light.</li>", '<td class="canonical">living_room</td>',
              '<div id="marked">turn on the <span class="slot" data-key="room">lounge<sub>room'
              "</sub></span> lights</div>"]),
        ]
        for config, query, pieces in cases:
            with self.subTest(query=query):
                server = self.serve("--no-services", config=config)
                dom = self.page_dom(server, query)
                for piece in pieces:
                    self.assertIn(piece, dom)
                server.kill()

    def test_the_page_sends_a_context_and_shows_the_template_and_match_context(self):
        server = self.serve("--no-services", config=os.path.join(EXAMPLES, "house_en.json"))
        dom = self.page_dom(server, "switch on the lamps", context={"area": "hall"})
        self.assertIn('<span id="intent">turn_on</span>', dom)
        self.assertIn('<li data-cause="template_text">Template: "(turn|switch) on [&lt;the&gt;] '
                      '&lt;light&gt;" (intent turn_on, group 1).</li>', dom)
        self.assertIn('<li data-cause="context">Match context: area=hall.</li>', dom)
        self.assertIn('<code id="rule">template (turn|switch) on [&lt;the&gt;] &lt;light&gt;  '
                      "(turn_on, group 1)</code>", dom)
        # Without the context the group's requirement fails.
        self.assertIn('<span id="intent">unknown</span>',
                      self.page_dom(server, "switch on the lamps"))

    def test_a_narrow_window_needs_no_sideways_scrolling(self):
        server = self.serve("--no-services")
        dom = self.page_dom(server, "play yesterday by the beatles", window="360,740")
        self.assertIn('data-fits="true"', dom)


if __name__ == "__main__":
    unittest.main()
