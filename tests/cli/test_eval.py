"""lumen-nlu eval: figures on test sets whose answers are known, the report's
forms, the accuracy gate, the progress bar, input errors."""
import json
import os
import pty
import select
import subprocess
import unittest

from clitest import DATA, EXAMPLES, FAILED, MUSIC, OK, TOOL, USAGE, ToolTestCase

MUSIC_TESTS = os.path.join(EXAMPLES, "music_en.test.jsonl")


class EvalFiguresTest(ToolTestCase):
    # examples/music_en.test.jsonl, worked out by hand from the rules: line 8
    # ("play some music") tags only "play", which no rule takes alone, so it
    # is unknown; line 9 expects one slot where the engine also fills the
    # artist. 14 slots expected, 14 given, 13 of them right.
    def test_json_report_has_the_known_figures(self):
        run = self.run_tool("eval", "--json", "--config", MUSIC, "--tests", MUSIC_TESTS)
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual(report["queries"], 10)
        self.assertEqual(report["intent_correct"], 9)
        self.assertAlmostEqual(report["intent_accuracy"], 0.9)
        self.assertEqual(report["slots"], {"true_positives": 13, "given": 14, "expected": 14})
        for key in ["slot_precision", "slot_recall", "slot_f1"]:
            self.assertAlmostEqual(report[key], 13 / 14, msg=key)
        self.assertEqual(report["failed"], 2)

        per_intent = {row["intent"]: row for row in report["per_intent"]}
        self.assertEqual(
            {k: (v["support"], v["correct"]) for k, v in per_intent.items()},
            {"play_song": (4, 4), "play_artist": (3, 2), "set_volume": (2, 2), "unknown": (1, 1)})
        self.assertEqual(per_intent["play_artist"]["confusion"], {"intent": "unknown", "count": 1})
        self.assertIsNone(per_intent["play_song"]["confusion"])
        self.assertEqual(report["per_intent"][0]["intent"], "play_song")  # most support first

        first, second = report["failures"]
        self.assertEqual((first["line"], first["query"]), (8, "play some music"))
        self.assertEqual(first["expected"]["intent"], "play_artist")
        self.assertEqual(first["got"], {"intent": "unknown", "slots": []})
        self.assertEqual(second["got"]["slots"], [{"key": "song", "value": "imagine"},
                                                  {"key": "artist", "value": "john lennon"}])

        latency = report["latency_us"]
        self.assertLessEqual(0, latency["p50"])
        self.assertLessEqual(latency["p50"], latency["p95"])
        self.assertLessEqual(latency["p95"], latency["p99"])
        self.assertLessEqual(latency["p99"], latency["max"])

    def test_text_report_and_failure_limit(self):
        run = self.run_tool("eval", "--failures", "1", "--config", MUSIC, "--tests", MUSIC_TESTS)
        self.assertExit(run, OK)
        self.assertIn("intent accuracy:  9/10  90.00%", run.out)
        self.assertIn("slot F1:          92.86%", run.out)
        self.assertRegex(run.out, r"play_artist\s+3\s+2\s+66\.67%\s+unknown \(1\)")
        self.assertRegex(run.out, r"latency \(us\):\s+p50 \d+, p95 \d+, p99 \d+")
        self.assertIn("first 1 of 2 failures:", run.out)
        self.assertIn("line 8: play some music", run.out)
        self.assertNotIn("line 9:", run.out)
        # Not a terminal: no progress bar, and the engine's lines are dropped.
        self.assertEqual(run.err, "")

    def test_real_data_set_gives_the_documented_accuracy(self):
        run = self.run_tool("eval", "--json", "--config", os.path.join(DATA, "ha_en.config.json"),
                            "--tests", os.path.join(DATA, "ha_en.test.jsonl"))
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual((report["intent_correct"], report["queries"]), (731, 1024))

    def test_min_accuracy_gates_the_exit_code(self):
        for threshold, code in [("0.9", OK), ("0.91", FAILED), ("0", OK)]:
            with self.subTest(threshold=threshold):
                run = self.run_tool("eval", "--min-accuracy", threshold, "--config", MUSIC,
                                    "--tests", MUSIC_TESTS)
                self.assertExit(run, code)
                self.assertIn("intent accuracy:", run.out)  # the report comes all the same
        run = self.run_tool("eval", "--min-accuracy", "1.5", "--config", MUSIC,
                            "--tests", MUSIC_TESTS)
        self.assertExit(run, USAGE)


class EvalInputErrorsTest(ToolTestCase):
    def test_bad_test_sets_are_named_with_line_and_column(self):
        good = '{"query": "play imagine", "intent": "play_song"}\n'
        cases = [
            (good + '{"query": "x", "intent": }\n', ":2:26: Invalid value"),
            (good + '["x"]\n', ":2:1: a test case must be a JSON object"),
            (good + '{"intent": "x"}\n', ':2:1: "query" must be a string'),
            ('{"query": "x", "intent": "y", "slots": [{"key": 1}]}\n', ":1:1: each slot"),
            ("\n  \n", "the test set holds no case"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                tests = self.write("set.jsonl", text)
                run = self.run_tool("eval", "--config", MUSIC, "--tests", tests)
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)
                self.assertEqual(run.out, "")

    def test_missing_files(self):
        for args in (["--config", MUSIC, "--tests", self.path("none.jsonl")],
                     ["--config", self.path("none.json"), "--tests",
                      os.path.join(EXAMPLES, "music_en.test.jsonl")],
                     ["--config", MUSIC]):
            with self.subTest(args=args):
                self.assertExit(self.run_tool("eval", *args), USAGE)


class ProgressBarTest(ToolTestCase):
    def eval_at_a_terminal(self, **env):
        """Runs eval on two copies of the real set with standard error on a
        terminal and the bar's quiet start set to nothing (so that the test
        does not depend on how fast the machine is); returns what the
        terminal received."""
        with open(os.path.join(DATA, "ha_en.test.jsonl"), encoding="utf-8") as f:
            lines = f.read()
        tests = self.write("long.jsonl", lines * 2)
        env = self.env(LUMEN_NLU_PROGRESS_DELAY_MS="0", **env)
        controller, terminal = pty.openpty()
        process = subprocess.Popen(
            [TOOL, "eval", "--json", "--config", os.path.join(DATA, "ha_en.config.json"),
             "--tests", tests], stdout=subprocess.PIPE, stderr=terminal, env=env)
        os.close(terminal)
        drawn = b""
        while True:
            ready, _, _ = select.select([controller], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the tool closed its end
                break
            if not chunk:
                break
            drawn += chunk
        out = process.stdout.read()
        process.stdout.close()
        self.assertEqual(process.wait(), 0)
        os.close(controller)
        self.assertEqual(json.loads(out)["queries"], 2048)
        return drawn

    def test_long_runs_draw_a_bar_on_a_terminal_and_clear_it(self):
        drawn = self.eval_at_a_terminal(TERM="xterm")
        self.assertIn(b"eval [", drawn)
        self.assertIn(b"/2048", drawn)
        self.assertTrue(drawn.endswith(b"\r\x1b[K"), drawn[-40:])

    def test_no_bar_on_a_dumb_terminal(self):
        # TERM=dumb cannot return to the line start: every redraw would be
        # one more stretch of text.
        self.assertEqual(self.eval_at_a_terminal(TERM="dumb"), b"")


if __name__ == "__main__":
    unittest.main()
