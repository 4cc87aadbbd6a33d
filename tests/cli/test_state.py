"""lumen-nlu and a state database it cannot use: damaged, locked by another
process, a directory, a dangling link, a full disk, a table of another shape.
parse answers anyway, from --config, after one warning; update says in its
one line why it stores nothing, within its --timeout. A state it can still
read (read-only, a writer busy, a link to the file) gives the stored copy."""
import contextlib
import os
import resource
import signal
import sqlite3
import unittest

from clitest import FAILED, MUSIC, OK, ToolTestCase
from test_update import STORED_KEY, Handler, LocalServerTestCase, music_config


def store(path, text):
    """A state database as the tool writes it, holding text."""
    with contextlib.closing(sqlite3.connect(path)) as db, db:
        db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")
        db.execute("INSERT INTO kv VALUES (?, ?)", (STORED_KEY, text.encode()))


@contextlib.contextmanager
def held(path, kind):
    """Another process's lock on path while the block runs: EXCLUSIVE lets
    nobody read, IMMEDIATE (a write transaction) lets readers read."""
    db = sqlite3.connect(path, isolation_level=None)
    try:
        db.execute("BEGIN " + kind)
        yield
    finally:
        db.close()


def full_disk():
    """In the child before the tool starts: no file may grow, as on a full
    disk (writes fail with EFBIG instead of ENOSPC, through the same path)."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))


def is_root_like(path):
    """True when this user may write path although its mode forbids it."""
    return os.access(path, os.W_OK)


class UnusableStates:
    """The table of states that cannot be used, for both commands."""

    def unusable_states(self):
        """(name, state path, reason in the message, lock kind, preexec)."""
        garbage = self.path("garbage.db")
        with open(garbage, "wb") as f:
            f.write(bytes(range(256)) * 16)
        directory = self.path("a-directory")
        os.mkdir(directory)
        dangling = self.path("dangling.db")
        os.symlink(self.path("elsewhere/target.db"), dangling)
        locked = self.path("locked.db")
        store(locked, music_config(4, "help"))
        shape = self.path("shape.db")
        with contextlib.closing(sqlite3.connect(shape)) as db:
            db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY)")
        return [
            ("damaged", garbage, "file is not a database", None, None),
            ("directory", directory, "it is a directory", None, None),
            ("dangling link", dangling, "symbolic link to a file that does not exist", None,
             None),
            ("locked", locked, "database is locked", "EXCLUSIVE", None),
            ("full disk", self.path("new.db"), "disk", None, full_disk),
            ("other table", shape, "no such column: value", None, None),
        ]


class ParseWithUnusableStateTest(UnusableStates, ToolTestCase):
    def test_parse_answers_from_the_local_file_after_one_warning(self):
        for name, state, reason, lock, preexec in self.unusable_states():
            with self.subTest(name):
                with held(state, lock) if lock else contextlib.nullcontext():
                    run = self.run_tool("-q", "parse", "--config", MUSIC, "--state", state,
                                        "play imagine", preexec_fn=preexec)
                self.assertExit(run, OK)
                (answer,) = run.json_lines()
                self.assertEqual((answer["intent"], answer["version"]), ("play_song", 3))
                lines = run.err.splitlines()
                self.assertEqual(len(lines), 1, run.err)
                self.assertTrue(lines[0].startswith(
                    "lumen-nlu: state database %s cannot be used: " % state), lines[0])
                self.assertIn(reason, lines[0])
                self.assertTrue(lines[0].endswith(
                    "; going on without a stored copy (the engine starts from %s)" % MUSIC),
                    lines[0])
        # Refusing the link created nothing through it.
        self.assertFalse(os.path.exists(self.path("elsewhere")))

    def test_the_library_sees_a_host_without_storage(self):
        state = self.path("garbage.db")
        with open(state, "wb") as f:
            f.write(b"\x00garbage" * 512)
        run = self.run_tool("parse", "--config", MUSIC, "--state", state, "play imagine")
        self.assertExit(run, OK)
        self.assertIn("storage is null", run.err)
        self.assertIn("use local config. version=3", run.err)
        self.assertEqual(run.err.count("lumen-nlu: "), 1, run.err)

    def test_a_bad_default_state_does_not_stop_parse_either(self):
        # XDG_STATE_HOME is a file: the directory for the state cannot be made.
        xdg = self.write("not-a-directory", "x")
        run = self.run_tool("-q", "parse", "--config", MUSIC, "play imagine",
                            env=self.env(XDG_STATE_HOME=xdg))
        self.assertExit(run, OK)
        self.assertEqual(run.json_lines()[0]["version"], 3)
        self.assertEqual(len(run.err.splitlines()), 1, run.err)
        self.assertIn("cannot create the directory", run.err)


class ReadableStateTest(ToolTestCase):
    """States that cannot take a write but still give the stored copy."""

    def setUp(self):
        super().setUp()
        self.state = self.path("state.db")
        store(self.state, music_config(4, "help"))

    def assertStoredCopyUsed(self, state):
        run = self.run_tool("-q", "parse", "--config", MUSIC, "--state", state, "play help")
        self.assertExit(run, OK)
        (answer,) = run.json_lines()
        self.assertEqual((answer["intent"], answer["version"]), ("play_song", 4))
        # The tool's own line about the stored copy, which -q keeps.
        self.assertRegex(run.err, r"\Alumen-nlu: answering from the stored copy in \S+ "
                                  r"\(version 4\), not from --config \S+ \(version 3\); "
                                  r"'lumen-nlu state clear' removes it\n\Z")

    def test_a_read_only_file_still_reads(self):
        os.chmod(self.state, 0o400)
        if is_root_like(self.state):
            self.skipTest("this user writes files of mode 0400 (root): nothing is read-only; "
                          "SqliteKvStorageTest covers it when run as another user")
        self.assertStoredCopyUsed(self.state)

    def test_a_writer_busy_with_the_file_lets_parse_read(self):
        with held(self.state, "IMMEDIATE"):
            self.assertStoredCopyUsed(self.state)

    def test_a_link_to_the_file_is_followed(self):
        link = self.path("link.db")
        os.symlink(self.state, link)
        self.assertStoredCopyUsed(link)


class UpdateWithUnusableStateTest(UnusableStates, LocalServerTestCase):
    def test_update_fails_in_one_line_and_downloads_nothing(self):
        Handler.routes["/v5.json"] = (200, {}, music_config(5, "x").encode(), 0)
        gray = self.gray(5, self.base + "/v5.json")
        for name, state, reason, lock, preexec in self.unusable_states():
            with self.subTest(name):
                # A lock that stays costs the --timeout, then the outcome; the
                # outer limit only keeps a broken run from hanging.
                with held(state, lock) if lock else contextlib.nullcontext():
                    run = self.run_tool("-q", "update", "--config", MUSIC, "--gray", gray,
                                        "--state", state, "--timeout", "1", timeout=30,
                                        preexec_fn=preexec)
                self.assertExit(run, FAILED)
                self.assertEqual(len(run.out.splitlines()), 1, run.out)
                self.assertTrue(run.out.startswith(
                    "update failed: state database %s cannot be used: " % state), run.out)
                self.assertIn(reason, run.out)
                self.assertTrue(run.out.endswith("; nothing downloaded\n"), run.out)
                self.assertEqual(run.err, "")
        self.assertEqual(Handler.requests, [])

    def test_a_lock_taken_while_storing_ends_with_the_timeout(self):
        # The file opens, then another process locks it before the download
        # is stored: the store waits until the command's deadline, no longer.
        Handler.routes["/v5.json"] = (200, {}, music_config(5, "x").encode(), 0)
        self.state = self.path("state.db")
        store(self.state, music_config(4, "help"))
        with held(self.state, "IMMEDIATE"):
            run = self.run_tool("-q", "update", "--config", MUSIC, "--state", self.state,
                                "--gray", self.gray(5, self.base + "/v5.json"), "--timeout", "2",
                                timeout=30)
        self.assertExit(run, FAILED)
        self.assertTrue(run.out.startswith("update failed: "), run.out)
        self.assertEqual(len(run.out.splitlines()), 1, run.out)
        self.assertIn("write failed: database is locked", run.err)
        self.assertEqual(self.stored(), music_config(4, "help"))

    def test_a_read_only_state_is_refused_before_the_download(self):
        state = self.path("state.db")
        store(state, music_config(4, "help"))
        os.chmod(state, 0o400)
        if is_root_like(state):
            self.skipTest("this user writes files of mode 0400 (root): nothing is read-only")
        run = self.run_tool("-q", "update", "--config", MUSIC, "--state", state, "--gray",
                            self.gray(5, self.base + "/v5.json"))
        self.assertExit(run, FAILED)
        self.assertEqual(run.out, "update failed: the state database %s is read-only, so nothing "
                                  "could be stored; nothing downloaded\n" % state)
        self.assertEqual(Handler.requests, [])

    def test_a_full_disk_keeps_the_old_copy(self):
        self.state = self.path("state.db")
        old = music_config(4, "help")
        store(self.state, old)
        Handler.routes["/v5.json"] = (200, {}, music_config(5, "x").encode(), 0)
        run = self.run_tool("-q", "update", "--config", MUSIC, "--state", self.state, "--gray",
                            self.gray(5, self.base + "/v5.json"), preexec_fn=full_disk)
        self.assertExit(run, FAILED)
        self.assertIn("did not take it", run.out)
        self.assertEqual(len(run.err.splitlines()), 1, run.err)
        self.assertIn("write failed", run.err)
        self.assertEqual(self.stored(), old)


if __name__ == "__main__":
    unittest.main()
