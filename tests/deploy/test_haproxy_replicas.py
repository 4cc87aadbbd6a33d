"""Three lumen-nlu serve replicas behind Debian's haproxy, with the
configuration of deploy/haproxy.cfg (its ports moved to free ones): a
client loop through haproxy loses no request while a replica is killed
with SIGKILL and started again, and a new configuration published through
the update mechanism (this test's HTTP server and a gray file, as
`lumen-nlu update` uses them) reaches every replica on SIGHUP, each answer
wholly of the old or wholly of the new configuration.

Every wait is bounded and every process started is killed at the end.
"""
import http.client
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

TOOL = os.environ.get("LUMEN_NLU", "lumen-nlu")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MUSIC = os.path.join(ROOT, "examples", "music_en.json")
HAPROXY_CFG = os.path.join(ROOT, "deploy", "haproxy.cfg")
HAPROXY = os.environ.get("LUMEN_HAPROXY") or shutil.which("haproxy") or "/usr/sbin/haproxy"
WAIT = 10  # seconds any one step may take
QUERIES = ["play imagine", "start adele", "play hello world", "nothing at all", "play"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def music(version):
    with open(MUSIC, encoding="utf-8") as f:
        config = json.load(f)
    config["version"] = version
    if version != 3:
        config["vocabMap"]["song"].append("hello world")
    return json.dumps(config)


class Configs(http.server.BaseHTTPRequestHandler):
    routes = {}

    def do_GET(self):
        body = Configs.routes.get(self.path)
        self.send_response(200 if body is not None else 404)
        body = body if body is not None else b"not here"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def get(port, query, timeout=WAIT):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("GET", "/v1/parse?" + urllib.parse.urlencode({"q": query}))
        r = c.getresponse()
        return r.status, r.read().decode()
    finally:
        c.close()


class ReplicasTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="lumen-haproxy-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.processes = []
        self.addCleanup(self.kill_all)
        self.configs = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Configs)
        self.configs.daemon_threads = True
        threading.Thread(target=self.configs.serve_forever, daemon=True).start()
        self.addCleanup(self.configs.server_close)
        self.addCleanup(self.configs.shutdown)
        self.gray = os.path.join(self.home, "gray.json")
        self.publish(3)
        self.old = self.answers(MUSIC)
        new = os.path.join(self.home, "v5.json")
        with open(new, "w", encoding="utf-8") as f:
            f.write(music(5))
        self.new = self.answers(new)
        self.assertNotEqual(self.old["play hello world"], self.new["play hello world"])

    def kill_all(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
            p.wait(WAIT)
            if p.stdout:
                p.stdout.close()

    def publish(self, version):
        path = "/v%d.json" % version
        Configs.routes[path] = music(version).encode()
        url = "http://127.0.0.1:%d%s" % (self.configs.server_address[1], path)
        with open(self.gray, "w", encoding="utf-8") as f:
            json.dump({"corvel": {"lumen_nlu_config": {"version": version, "url": url}}}, f)

    def answers(self, config):
        done = subprocess.run([TOOL, "-q", "parse", "--no-services", "--config", config],
                              input="\n".join(QUERIES).encode() + b"\n", capture_output=True,
                              timeout=60)
        return dict(zip(QUERIES, (line + "\n" for line in done.stdout.decode().splitlines())))

    def state(self, i):
        return os.path.join(self.home, "r%d.db" % i)

    def start_replica(self, i, port):
        # As deploy/haproxy.cfg says: behind the proxy the per-address limit
        # is lifted.
        p = subprocess.Popen(
            [TOOL, "-q", "serve", "--config", MUSIC, "--listen", "127.0.0.1:%d" % port,
             "--state", self.state(i), "--gray", self.gray, "--max-connections-per-ip", "0",
             "--threads", "2"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=dict(os.environ, HOME=self.home))
        self.processes.append(p)
        ready, _, _ = select.select([p.stdout], [], [], WAIT)
        line = p.stdout.readline().decode() if ready else ""
        self.assertTrue(line.startswith("listening on http://127.0.0.1:%d" % port), line)
        return p

    def start_haproxy(self, front, ports):
        with open(HAPROXY_CFG, encoding="utf-8") as f:
            text = f.read()
        text = text.replace("127.0.0.1:8080", "127.0.0.1:%d" % front)
        for k, port in enumerate(ports):
            text = re.sub(r"\b127\.0\.0\.1:%d\b" % (8081 + k), "127.0.0.1:%d" % port, text)
        cfg = os.path.join(self.home, "haproxy.cfg")
        with open(cfg, "w", encoding="utf-8") as f:
            f.write(text)
        p = subprocess.Popen([HAPROXY, "-db", "-f", cfg], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.processes.append(p)
        deadline = time.monotonic() + WAIT
        while True:
            try:
                if get(front, "play")[0] == 200:
                    break
            except OSError:
                pass
            self.assertLess(time.monotonic(), deadline, "haproxy does not answer")
            time.sleep(0.1)
        # Every replica's health check passes (rise 2 at 500 ms).
        time.sleep(1.5)
        return p

    def wait_ready(self, port):
        deadline = time.monotonic() + WAIT
        while True:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
            try:
                c.request("GET", "/readyz")
                if c.getresponse().status == 200:
                    return
            except OSError:
                pass
            finally:
                c.close()
            self.assertLess(time.monotonic(), deadline, "replica not ready")
            time.sleep(0.05)

    def test_a_killed_replica_loses_no_request_and_a_new_version_reaches_all(self):
        ports = [free_port() for _ in range(3)]
        front = free_port()
        replicas = [self.start_replica(i, port) for i, port in enumerate(ports)]
        self.start_haproxy(front, ports)

        allowed = {q: {self.old[q]} for q in QUERIES}
        failures, answered = [], []  # answered: (time sent, query, body)
        stop = threading.Event()

        def client(k):
            n = k
            while not stop.is_set():
                query = QUERIES[n % len(QUERIES)]
                n += 1
                sent = time.monotonic()
                try:
                    status, body = get(front, query)
                except OSError as e:
                    failures.append((query, repr(e)))
                    continue
                if status != 200 or body not in allowed[query]:
                    failures.append((query, status, body))
                answered.append((sent, query, body))

        clients = [threading.Thread(target=client, args=(k,)) for k in range(4)]
        for t in clients:
            t.start()
        try:
            time.sleep(1.0)
            replicas[1].send_signal(signal.SIGKILL)
            replicas[1].wait(WAIT)
            time.sleep(1.0)
            replicas[1] = self.start_replica(1, ports[1])
            self.wait_ready(ports[1])
            time.sleep(1.5)  # back in haproxy's rotation
            self.assertEqual(failures, [])
            before = len(answered)
            self.assertGreater(before, 50)

            # A new version: published, stored by update for each replica,
            # and swapped in by SIGHUP.
            self.publish(5)
            for i in range(3):
                run = subprocess.run([TOOL, "-q", "update", "--config", MUSIC, "--gray",
                                      self.gray, "--state", self.state(i)],
                                     capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run)
            allowed.update({q: {self.old[q], self.new[q]} for q in QUERIES})
            for p in replicas:
                p.send_signal(signal.SIGHUP)
            hup = time.monotonic()
            for port in ports:
                while get(port, "play hello world")[1] != self.new["play hello world"]:
                    self.assertLess(time.monotonic() - hup, 5, "a replica is still old")
                    time.sleep(0.02)
            # Every replica has swapped: a request sent from now on is
            # answered by the new configuration, however late it runs.
            swapped = time.monotonic()
            deadline = swapped + WAIT
            while sum(1 for sent, _, _ in answered[before:] if sent > swapped) < 40:
                self.assertLess(time.monotonic(), deadline, "too few answers after the swap")
                time.sleep(0.05)
        finally:
            stop.set()
            for t in clients:
                t.join(WAIT)
        self.assertEqual(failures, [])
        late = [(query, body) for sent, query, body in answered if sent > swapped]
        self.assertEqual(late, [(query, self.new[query]) for query, _ in late])
        for query in QUERIES:
            self.assertEqual(get(front, query)[1], self.new[query])


if __name__ == "__main__":
    unittest.main()
