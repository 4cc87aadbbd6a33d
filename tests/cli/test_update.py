"""lumen-nlu update end to end against this test's own HTTP server on
127.0.0.1: same version, a new version stored in SQLite and used by the next
run, failures (404, refused, redirect, timeout, scheme) stored as nothing."""
import http.server
import json
import os
import socket
import sqlite3
import subprocess
import threading
import time
import unittest

from clitest import FAILED, MUSIC, OK, TOOL, USAGE, ToolTestCase

STORED_KEY = "corvel_nlu_remote_config"


def music_config(version, extra_song):
    with open(MUSIC, encoding="utf-8") as f:
        config = json.load(f)
    config["version"] = version
    config["vocabMap"]["song"].append(extra_song)
    return json.dumps(config)


class Handler(http.server.BaseHTTPRequestHandler):
    routes = {}      # path -> (status, headers, body bytes, delay seconds)
    requests = []    # paths asked for, in order

    def do_GET(self):
        Handler.requests.append(self.path)
        status, headers, body, delay = Handler.routes.get(self.path, (404, {}, b"not here", 0))
        if delay:
            time.sleep(delay)
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (the timeout case)

    def log_message(self, *args):
        pass


class LocalServerTestCase(ToolTestCase):
    """Serves Handler.routes on 127.0.0.1 for the tests of one class."""

    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        cls.server.daemon_threads = True
        cls.base = "http://127.0.0.1:%d" % cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        super().setUp()
        Handler.routes = {}
        Handler.requests = []
        self.state = self.path("state.db")

    def gray(self, version, url):
        entry = {"corvel": {"lumen_nlu_config": {"version": version, "url": url}}}
        return self.write("gray.json", json.dumps(entry))

    def update(self, gray, *extra):
        return self.run_tool("update", "--config", MUSIC, "--gray", gray, "--state", self.state,
                             *extra, timeout=30)

    def stored(self):
        """The stored configuration text, or None."""
        if not os.path.exists(self.state):
            return None
        with sqlite3.connect(self.state) as db:
            rows = db.execute("SELECT value FROM kv WHERE key = ?", (STORED_KEY,)).fetchall()
        return rows[0][0].decode("utf-8") if rows else None


class UpdateTest(LocalServerTestCase):
    def test_same_version_downloads_nothing(self):
        Handler.routes["/v3.json"] = (200, {}, music_config(3, "help").encode(), 0)
        run = self.update(self.gray(3, self.base + "/v3.json"))
        self.assertExit(run, OK)
        self.assertEqual(run.out, "same version 3: the running configuration is the published "
                                  "one, nothing downloaded\n")
        self.assertEqual(Handler.requests, [])
        self.assertIsNone(self.stored())

    def test_new_version_is_stored_and_used_by_the_next_run(self):
        body = music_config(4, "help")
        Handler.routes["/v4.json"] = (200, {"Content-Type": "application/json"}, body.encode(), 0)
        run = self.update(self.gray(4, self.base + "/v4.json"))
        self.assertExit(run, OK)
        self.assertTrue(run.out.startswith("downloaded and stored version 4 from " + self.base +
                                           "/v4.json in " + self.state), run.out)
        self.assertEqual(Handler.requests, ["/v4.json"])
        self.assertEqual(self.stored(), body)

        parse = self.run_tool("parse", "--config", MUSIC, "--state", self.state, "play help")
        self.assertExit(parse, OK)
        self.assertIn("use remote config. version=4", parse.err)
        (answer,) = parse.json_lines()
        self.assertEqual((answer["intent"], answer["version"]), ("play_song", 4))
        self.assertEqual(answer["slots"][1]["value"], "help")

        # Now the running version is the published one.
        again = self.update(self.path("gray.json"))
        self.assertExit(again, OK)
        self.assertIn("same version 4", again.out)

    def test_failures_store_nothing(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        refused_port = closed.getsockname()[1]
        closed.close()  # nothing listens there now
        Handler.routes["/moved"] = (302, {"Location": "/v5.json"}, b"", 0)
        Handler.routes["/v5.json"] = (200, {}, music_config(5, "x").encode(), 0)
        Handler.routes["/broken"] = (500, {}, b"secret server detail", 0)
        cases = [
            (self.base + "/missing.json", "HTTP status 404"),
            ("http://127.0.0.1:%d/v5.json" % refused_port, "connect"),
            (self.base + "/moved", "HTTP status 302 (this request does not follow redirects)"),
            (self.base + "/broken", "HTTP status 500"),
            ("file:///etc/hostname", "only http and https URLs are fetched"),
            ("ftp://127.0.0.1/v5.json", "only http and https URLs are fetched"),
        ]
        for url, reason in cases:
            with self.subTest(url=url):
                run = self.update(self.gray(5, url))
                self.assertExit(run, FAILED)
                self.assertTrue(run.out.startswith("update failed: download of version 5"),
                                run.out)
                self.assertIn(reason, run.out)
                self.assertTrue(run.out.endswith("; nothing stored\n"), run.out)
                self.assertNotIn("secret server detail", run.out + run.err)
                self.assertIsNone(self.stored())
        self.assertNotIn("/v5.json", Handler.requests)  # the redirect was not followed

    def test_timeout_is_honoured(self):
        # The server answers after 5 s; the command ends by itself at its
        # 1 s timeout with that outcome (the outer limit only keeps a broken
        # run from hanging).
        Handler.routes["/slow"] = (200, {}, music_config(6, "x").encode(), 5)
        run = self.update(self.gray(6, self.base + "/slow"), "--timeout", "1")
        self.assertExit(run, FAILED)
        self.assertIn("no answer within 1 s; nothing stored", run.out)
        self.assertIsNone(self.stored())

    def test_credentials_in_the_url_are_never_shown(self):
        Handler.routes["/v7.json?token=hunter2"] = (200, {}, music_config(7, "x").encode(), 0)
        run = self.update(self.gray(7, "http://user:pa55word@127.0.0.1:%d/v7.json?token=hunter2"
                                    % self.server.server_address[1]))
        self.assertExit(run, OK)
        for secret in ["pa55word", "hunter2"]:
            self.assertNotIn(secret, run.out + run.err)
        self.assertIn("http://***@127.0.0.1", run.out)
        # Scheme-relative URLs, user information holding white space, and
        # parameter names that hold a secret word: whether or not the
        # download works, the outcome, the engine's log and the state show
        # no secret.
        port = self.server.server_address[1]
        for version, url in [
                (8, "//user:pa55word@127.0.0.1:%d/v8.json" % port),
                (9, "http://user:pa55 word@127.0.0.1:%d/v9.json" % port),
                (10, "http://127.0.0.1:%d/v10.json?jwt=hunter2&authkey=hunter2&usertoken=hunter2"
                     "&apisecret=hunter2&hmac=hunter2&sessiontoken=hunter2&design=d" % port)]:
            with self.subTest(url=url):
                log = self.path("engine%d.log" % version)
                run = self.run_tool("--engine-log", log, "update", "--config", MUSIC, "--gray",
                                    self.gray(version, url), "--state", self.state, timeout=30)
                show = self.run_tool("state", "show", "--state", self.state)
                with open(log, encoding="utf-8", errors="replace") as f:
                    logged = f.read()
                with open(self.state, "rb") as f:
                    stored = f.read()
                for secret in ["pa55", "hunter2"]:
                    self.assertNotIn(secret, run.out + run.err + show.out + logged)
                    self.assertNotIn(secret.encode(), stored)
                self.assertIn("***", run.out + run.err)

    def test_control_characters_from_outside_cannot_forge_a_line(self):
        # The URL comes from the gray file and is quoted twice in the
        # outcome (as announced and in libcurl's refusal).
        forged = "\r\nupdate failed: forged\x1b[2J\x7f"
        run = self.run_tool("-q", "update", "--config", MUSIC, "--state", self.state, "--gray",
                            self.gray(5, self.base + "/v5.json" + forged), timeout=30)
        self.assertExit(run, FAILED)
        self.assertEqual(len(run.out.splitlines()), 1, run.out)
        self.assertIn("/v5.json\\r\\nupdate failed: forged\\x1b[2J\\x7f", run.out)
        self.assertNotIn("\x1b", run.out)
        self.assertNotIn("\x7f", run.out)
        self.assertTrue(run.out.endswith("; nothing stored\n"), run.out)

    def test_a_download_that_is_no_configuration(self):
        Handler.routes["/junk"] = (200, {}, b"<html>maintenance</html>", 0)
        run = self.update(self.gray(8, self.base + "/junk"))
        self.assertExit(run, FAILED)
        self.assertIn("is not a usable configuration", run.out)
        # The library stores what it got; the next start falls back.
        parse = self.run_tool("parse", "--config", MUSIC, "--state", self.state, "play imagine")
        self.assertIn("use local config. version=3", parse.err)
        self.assertEqual(parse.json_lines()[0]["version"], 3)

    def test_nothing_published(self):
        cases = [
            ('{"corvel": {}}', "nothing is published"),
            ('{"corvel": {"lumen_nlu_config": {"version": "9", "url": "http://x"}}}',
             "is not an object with an integer"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                run = self.update(self.write("gray.json", text))
                self.assertExit(run, FAILED)
                self.assertIn(message, run.out)

    def test_bad_gray_files(self):
        cases = [
            ('{"corvel": ', ":1:12: Invalid value"),
            ('["corvel"]', "must be an object of namespaces"),
            ('{"corvel": 3}', 'namespace "corvel" must be an object'),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                run = self.update(self.write("gray.json", text))
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)
        run = self.run_tool("update", "--config", MUSIC, "--state", self.state)
        self.assertExit(run, USAGE)  # --gray is required



class StoredCopyVisibleTest(LocalServerTestCase):
    """After an update the stored copy answers instead of --config: parse
    says so, state show names it, state clear removes it."""

    def state_tool(self, *args):
        return self.run_tool("state", *args, "--state", self.state)

    def test_show_warn_and_clear(self):
        body = music_config(7, "help")
        Handler.routes["/v7.json?token=abc"] = (200, {}, body.encode(), 0)
        url = self.base.replace("http://", "http://user:secret@") + "/v7.json?token=abc"
        self.assertExit(self.update(self.gray(7, url)), OK)

        parse = self.run_tool("-q", "parse", "--config", MUSIC, "--state", self.state, "play help")
        self.assertExit(parse, OK)
        self.assertEqual(parse.json_lines()[0]["version"], 7)
        self.assertIn("answering from the stored copy in %s (version 7), not from --config %s "
                      "(version 3)" % (self.state, MUSIC), parse.err)

        show = self.state_tool("show")
        self.assertExit(show, OK)
        self.assertIn("stored copy:    version 7, %d bytes" % len(body.encode()), show.out)
        self.assertIn("stored by:      lumen-nlu update at ", show.out)
        self.assertNotIn("secret", show.out)
        self.assertNotIn("abc", show.out)
        shown = json.loads(self.state_tool("show", "--json").out)
        self.assertEqual((shown["stored"]["version"], shown["stored"]["usable"]), (7, True))
        self.assertRegex(shown["stored"]["download"]["stored_at"],
                         r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        # No credential is kept in the clear, in the file either.
        with open(self.state, "rb") as f:
            self.assertNotIn(b"secret", f.read())

        cleared = self.state_tool("clear")
        self.assertExit(cleared, OK)
        self.assertIn("removed the stored copy (version 7)", cleared.out)
        self.assertIsNone(self.stored())
        parse = self.run_tool("-q", "parse", "--config", MUSIC, "--state", self.state, "play help")
        self.assertEqual(parse.json_lines()[0]["version"], 3)
        self.assertEqual(parse.err, "")
        self.assertIn("stored copy:    none", self.state_tool("show").out)
        self.assertIn("nothing stored", self.state_tool("clear").out)

    def test_copies_the_tool_did_not_download(self):
        # A file without the tool's record (an older one, or another
        # host's), a copy that is no configuration, and no file at all,
        # which looking does not create.
        with sqlite3.connect(self.state) as db:
            db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")
            db.execute("INSERT INTO kv VALUES (?, ?)", (STORED_KEY, music_config(5, "x").encode()))
        self.assertIn("no record of the tool's own", self.state_tool("show").out)
        with sqlite3.connect(self.state) as db:
            db.execute("UPDATE kv SET value = ?", (b"not json",))
        self.assertIn("not a usable configuration", self.state_tool("show").out)
        missing = self.path("none.db")
        run = self.run_tool("state", "show", "--state", missing)
        self.assertExit(run, OK)
        self.assertIn("nothing is stored", run.out)
        self.assertFalse(os.path.exists(missing))


class StorageCrashTest(LocalServerTestCase):
    """A crash in the middle of storing a download leaves the earlier copy."""

    def test_kill_during_the_write_keeps_the_old_copy_whole(self):
        old = music_config(4, "help")
        Handler.routes["/v4.json"] = (200, {}, old.encode(), 0)
        self.assertExit(self.update(self.gray(4, self.base + "/v4.json")), OK)
        self.assertEqual(self.stored(), old)

        # Large enough that writing it spills pages into the database file
        # before the commit, so that a kill leaves a half-written file and
        # a hot journal behind.
        with open(MUSIC, encoding="utf-8") as f:
            big = json.load(f)
        big["version"] = 9
        big["vocabMap"]["filler"] = ["word%07d" % i for i in range(1_500_000)]
        new = json.dumps(big)
        Handler.routes["/v9.json"] = (200, {}, new.encode(), 0)
        gray = self.gray(9, self.base + "/v9.json")
        journal = self.state + "-journal"
        process = subprocess.Popen(
            [TOOL, "-q", "update", "--config", MUSIC, "--gray", gray, "--state", self.state],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env())
        deadline = time.monotonic() + 30
        while not os.path.exists(journal) and process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the write never started")
            time.sleep(0.0005)
        process.kill()
        process.wait()

        # Whatever moment the kill hit, the next reader sees one whole copy.
        value = self.stored()
        self.assertIn(value, (old, new))
        with sqlite3.connect(self.state) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        parse = self.run_tool("parse", "--config", MUSIC, "--state", self.state, "play help")
        self.assertExit(parse, OK)
        version = 4 if value == old else 9
        self.assertIn("use remote config. version=%d" % version, parse.err)


if __name__ == "__main__":
    unittest.main()
