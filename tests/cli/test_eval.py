"""lumen-nlu eval: figures on test sets whose answers are known, the report's
forms, the accuracy gate, the progress bar, input errors."""
import json
import os
import pty
import select
import subprocess
import unittest
import xml.etree.ElementTree as ET

from clitest import CLI_DATA, DATA, EXAMPLES, FAILED, MUSIC, OK, TOOL, USAGE, ToolTestCase

MUSIC_TESTS = os.path.join(EXAMPLES, "music_en.test.jsonl")
HA_EN = os.path.join(DATA, "ha_en.config.json")
HA_EN_TESTS = os.path.join(DATA, "ha_en.test.jsonl")

# A configuration in which each cause of a wrong intent has a query.
LETTERS = ["k" + c for c in "abcdefghij"]  # ten tags: far more chains than the cap
CAUSES_CONFIG = {
    "version": 1,
    "vocabMap": {"letter": LETTERS, "color": ["red"], "thing": ["ball"], "bad": ["boom"],
                 "w1": ["x", "y"], "w2": ["xy"]},
    "intentMap": {
        "broken": {"slots": [{"name": "b", "tag": "bad"}], "regexRules": ["(unclosed"]},
        "spell": {"slots": [{"name": "l", "tag": "letter"}], "regexRules": ["nothing"]},
        "paint": {"slots": [{"name": "c", "tag": "color"}, {"name": "t", "tag": "thing"}],
                  "regexRules": ["<color> <thing>"]},
        "paint2": {"slots": [{"name": "c", "tag": "color"}, {"name": "t", "tag": "thing"}],
                   "regexRules": ["<color> <thing>"]},
        "color_only": {"slots": [{"name": "c", "tag": "color"}], "regexRules": ["<color> .*"]},
        "one": {"slots": [{"name": "w", "tag": "w2"}], "regexRules": ["<w2>"]},
        "two": {"slots": [{"name": "w", "tag": "w1"}], "regexRules": ["<w1><w1>"]},
    },
}
# (query, expected intent, cause, words of its detail)
CAUSE_CASES = [
    ("boom", "broken", "engine_failed", ["error code -2", 'intent broken, rule 0 "(unclosed"']),
    ("nope here", "nope", "intent_not_configured", ["nope is not an intent"]),
    ("hello", "paint", "no_tags", ["no tag"]),
    (" ".join(LETTERS), "spell", "combination_cap", ["the cap of 128"]),
    ("red", "spell", "slots_do_not_fit", ["(color)"]),
    ("ball red", "paint", "no_rule_matched", ['"ball <color>"', '"<thing> <color>"']),
    ("red ball", "color_only", "lost_ranking", ["lost to paint", "by coverage: 3 < 7"]),
    ("xy", "two", "lost_ranking", ["lost to one", "by slot count"]),
    ("red ball", "paint2", "lost_ranking", ["lost to paint", "by order"]),
    ("red ball", "unknown", "unexpected_intent", ["paint answered"]),
    ("red ball", "paint", None, []),  # right: no cause
]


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

    def test_calibration_margin_and_min_score(self):
        def report(*flags):
            run = self.run_tool("eval", "--json", "--config", HA_EN, "--tests", HA_EN_TESTS,
                                *flags)
            self.assertExit(run, OK)
            return run.json()
        plain = report()
        bands = plain["calibration"]
        self.assertEqual([(b["min"], b["max"]) for b in bands],
                         [(i / 10, (i + 1) / 10) for i in range(10)])
        self.assertEqual(sum(b["count"] for b in bands), plain["queries"])
        self.assertEqual(round(sum(b["count"] * (b["accuracy"] or 0) for b in bands)),
                         plain["intent_correct"])
        self.assertGreater(plain["margin"]["right"], plain["margin"]["wrong"])
        # Answers below the score count as "unknown": the lowest band keeps
        # every case that falls, the others keep theirs.
        cut = report("--min-score", "0.2")
        self.assertEqual(cut["calibration"][2:], bands[2:])
        self.assertEqual(cut["calibration"][0]["count"],
                         bands[0]["count"] + bands[1]["count"])
        self.assertEqual(cut["calibration"][1]["count"], 0)
        self.assertIsNone(cut["calibration"][1]["accuracy"])
        self.assertLess(cut["intent_correct"], plain["intent_correct"])
        self.assertEqual(report("--min-score", "0")["intent_correct"], plain["intent_correct"])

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


    def test_per_slot_scores_and_the_slots_that_differ(self):
        report = self.run_tool("eval", "--json", "--config", MUSIC, "--tests", MUSIC_TESTS).json()
        per_slot = {row["key"]: row for row in report["per_slot"]}
        self.assertEqual({k: (v["true_positives"], v["given"], v["expected"])
                          for k, v in per_slot.items()},
                         {"action": (4, 4, 5), "song": (4, 4, 4), "artist": (3, 4, 3),
                          "volume": (2, 2, 2)})
        self.assertAlmostEqual(per_slot["artist"]["precision"], 3 / 4)
        self.assertAlmostEqual(per_slot["action"]["recall"], 4 / 5)
        self.assertAlmostEqual(per_slot["action"]["f1"], 8 / 9)
        first, second = report["failures"]
        self.assertEqual((first["missing"], first["unexpected"]),
                         ([{"key": "action", "value": "play"}], []))
        self.assertEqual((second["missing"], second["unexpected"]),
                         ([], [{"key": "artist", "value": "john lennon"}]))
        # The intent was right: the slots alone failed it, and it has no cause.
        self.assertIsNone(second["cause"])

    def test_a_case_without_slots_is_scored_for_its_intent_only(self):
        with open(MUSIC_TESTS, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        del lines[8]["slots"]  # "imagine by john lennon": the artist is no longer extra
        tests = self.write("intent_only.jsonl", "".join(json.dumps(c) + "\n" for c in lines))
        report = self.run_tool("eval", "--json", "--config", MUSIC, "--tests", tests).json()
        self.assertEqual(report["slots"], {"true_positives": 12, "given": 12, "expected": 13})
        self.assertEqual(report["failed"], 1)
        run = self.run_tool("eval", "--failures", "5", "--config", MUSIC, "--tests", tests)
        self.assertIn("missing:  action=play", run.out)

    def test_min_slot_f1_gates_the_exit_code(self):
        # The slot F1 of the music set is 13/14, 92.86%.
        for threshold, code in [("0.92", OK), ("0.93", FAILED), ("1", FAILED)]:
            with self.subTest(threshold=threshold):
                run = self.run_tool("eval", "--min-slot-f1", threshold, "--config", MUSIC,
                                    "--tests", MUSIC_TESTS)
                self.assertExit(run, code)
                self.assertIn("slot F1:", run.out)
                self.assertEqual("slot F1 92.86% is below" in run.err, code == FAILED)
        run = self.run_tool("eval", "--min-slot-f1", "-0.1", "--config", MUSIC,
                            "--tests", MUSIC_TESTS)
        self.assertExit(run, USAGE)


class CanonicalScoringTest(ToolTestCase):
    def test_a_slot_that_gives_canonical_is_scored_by_the_canonical_value(self):
        cases = [
            # By canonical value: two words for the same room.
            ("go to the sitting room", "go", {"key": "area", "canonical": "living room"}),
            ("go to the lounge", "go", {"key": "area", "canonical": "living room",
                                        "value": "not compared"}),
            ("add twenty five apples", "count", {"key": "amount", "canonical": "26"}),
            # Nothing resolved: the slot is scored by its text.
            ("add a few apples", "count", {"key": "amount", "canonical": "3"}),
            # By text, as before, also where a canonical value resolved.
            ("定时一个半小时", "timer", {"key": "timer", "value": "一个半小时"}),
            ("go to the kitchen", "go", {"key": "area", "value": "kitchen"}),
        ]
        tests = self.write("values.jsonl", "".join(
            json.dumps({"query": q, "intent": i, "slots": [slot]}) + "\n" for q, i, slot in cases))
        report = self.run_tool("eval", "--json", "--config", self.values_config(),
                               "--tests", tests).json()
        self.assertEqual(report["slots"], {"true_positives": 4, "given": 6, "expected": 6})
        self.assertEqual(report["failed"], 2)
        self.assertEqual([(f["query"], f["missing"], f["unexpected"])
                          for f in report["failures"]],
                         [("add twenty five apples", [{"key": "amount", "value": "26"}],
                           [{"key": "amount", "value": "25"}]),
                          ("add a few apples", [{"key": "amount", "value": "3"}],
                           [{"key": "amount", "value": "a few"}])])
        run = self.run_tool("eval", "--config", self.values_config(), "--tests", tests)
        self.assertIn("missing:  amount=26", run.out)
        self.assertIn("extra:    amount=25", run.out)


class ContextNowTest(ToolTestCase):
    def test_a_line_s_context_now_is_the_instant_of_its_dates(self):
        config = self.write("alarm.json", json.dumps({
            "vocabMap": {"at": ["7", "七点"]},
            "intentMap": {"wake": {"slots": [{"tag": "at"}],
                                   "regexRules": ["wake me at <at>", "<at>叫我"]}},
            "valueKinds": {"at": "datetime"}}))
        morning = {"now": "2027-01-04T09:30:00+08:00"}
        evening = {"now": "2027-01-04T20:00:00+08:00"}
        cases = [
            ("wake me at 7", morning, "2027-01-04T19:00:00+08:00"),
            ("wake me at 7", evening, "2027-01-05T07:00:00+08:00"),
            ("七点叫我", evening, "2027-01-05T07:00:00+08:00"),
            ("七点叫我", morning, "2027-01-05T07:00:00+08:00"),  # it is 19:00 today
        ]
        tests = self.write("alarm.jsonl", "".join(
            json.dumps({"query": q, "intent": "wake", "context": c,
                        "slots": [{"key": "at", "canonical": v}]}, ensure_ascii=False) + "\n"
            for q, c, v in cases))
        report = self.run_tool("eval", "--json", "--config", config, "--tests", tests).json()
        self.assertEqual(report["slots"], {"true_positives": 3, "given": 4, "expected": 4})
        self.assertEqual([(f["query"], f["unexpected"]) for f in report["failures"]],
                         [("七点叫我", [{"key": "at", "value": "2027-01-04T19:00:00+08:00"}])])

    def test_a_context_that_is_no_object_of_strings_is_refused(self):
        for context in ('"now"', '{"now": 1}'):
            tests = self.write("bad.jsonl",
                               '{"query": "x", "intent": "y", "context": %s}\n' % context)
            run = self.run_tool("eval", "--config", self.values_config(), "--tests", tests)
            self.assertExit(run, USAGE)
            self.assertIn('"context" must be an object of strings', run.err)


class FailureCausesTest(ToolTestCase):
    def evaluate(self, *flags):
        config = self.write("causes.json", json.dumps(CAUSES_CONFIG))
        tests = self.write("causes.jsonl", "".join(
            json.dumps({"query": q, "intent": i}) + "\n" for q, i, _, _ in CAUSE_CASES))
        run = self.run_tool("eval", "--failures", "100", *flags, "--config", config,
                            "--tests", tests)
        self.assertExit(run, OK)
        return run

    def test_each_cause_from_the_trace(self):
        report = self.evaluate("--json").json()
        failures = {f["line"]: f for f in report["failures"]}
        for line, (query, intent, cause, words) in enumerate(CAUSE_CASES, start=1):
            with self.subTest(query=query, intent=intent):
                if cause is None:
                    self.assertNotIn(line, failures)
                    continue
                self.assertEqual(failures[line]["cause"], cause)
                for word in words:
                    self.assertIn(word, failures[line]["cause_detail"])
        wrong = report["queries"] - report["intent_correct"]
        self.assertEqual(sum(report["failure_causes"].values()), wrong)
        self.assertEqual(report["failure_causes"]["lost_ranking"], 3)
        self.assertEqual(list(report["failure_causes"])[0], "lost_ranking")  # most first

    def test_text_report_has_the_breakdown_and_each_cause(self):
        run = self.evaluate()
        self.assertIn("why the intent was wrong (10 queries):", run.out)
        self.assertRegex(run.out, r"lost_ranking\s+3\s+30\.00%")
        self.assertIn("cause:    no_tags: the tagger found no tag", run.out)
        self.assertIn("expected: paint  (slots not scored)", run.out)

    def test_a_passing_run_has_no_causes(self):
        tests = self.write("right.jsonl", '{"query": "play imagine", "intent": "play_song"}\n')
        run = self.run_tool("eval", "--json", "--config", MUSIC, "--tests", tests)
        self.assertEqual(run.json()["failure_causes"], {})
        run = self.run_tool("eval", "--config", MUSIC, "--tests", tests)
        self.assertNotIn("why the intent was wrong", run.out)

    def test_real_data_set_causes_and_junit_from_standard_input(self):
        junit = self.path("ha_en.xml")
        with open(HA_EN_TESTS, "rb") as f:
            stdin = f.read()
        run = self.run_tool("eval", "--json", "--junit", junit, "--config", HA_EN,
                            "--tests", "-", stdin=stdin)
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual((report["intent_correct"], report["queries"]), (731, 1024))
        self.assertEqual(sum(report["failure_causes"].values()), 1024 - 731)
        suite = ET.parse(junit).getroot().find("testsuite")
        cases = suite.findall("testcase")
        self.assertEqual(len(cases), 1024)
        failed = [c for c in cases if c.find("failure") is not None]
        self.assertEqual(len(failed), report["failed"])
        self.assertEqual(int(suite.get("failures")), report["failed"])
        causes = [c.find("failure").get("type") for c in failed]
        self.assertEqual({cause: causes.count(cause) for cause in report["failure_causes"]},
                         report["failure_causes"])
        with open(HA_EN_TESTS, encoding="utf-8") as f:
            first = json.loads(f.readline())
        self.assertEqual((cases[0].get("name"), cases[0].get("classname")),
                         (first["query"], first["intent"]))


class JUnitTest(ToolTestCase):
    def test_outside_text_is_escaped(self):
        cases = [
            ('play <b>&"quoted"\' & more', 'in"tent<&>', 'play <b>&"quoted"\' & more',
             'in"tent<&>'),
            ("tab\there\nnew line", "x", "tab\there\nnew line", "x"),
            ("bell\u0007 and \u001f", "y", "bell\\u0007 and \\u001f", "y"),
            ("not \ufffe allowed", "z", "not \\ufffe allowed", "z"),
        ]
        tests = self.write("odd.jsonl", "".join(
            json.dumps({"query": q, "intent": i, "slots": [{"key": "k<", "value": "v&"}]}) + "\n"
            for q, i, _, _ in cases))
        junit = self.path("odd.xml")
        run = self.run_tool("eval", "--junit", junit, "--config", MUSIC, "--tests", tests)
        self.assertExit(run, OK)
        root = ET.parse(junit).getroot()
        testcases = root.iter("testcase")
        for (query, intent, name, classname), case in zip(cases, testcases):
            with self.subTest(query=query):
                self.assertEqual((case.get("name"), case.get("classname")), (name, classname))
                failure = case.find("failure")
                self.assertIn("expected: " + classname + "  k<=v&", failure.text)
                self.assertIn("missing:  k<=v&", failure.text)
        self.assertEqual(root.get("tests"), str(len(cases)))

    def test_a_passing_case_has_no_failure_and_a_bad_path_fails(self):
        tests = self.write("right.jsonl", '{"query": "play imagine", "intent": "play_song", '
                                          '"slots": [{"key": "action", "value": "play"}, '
                                          '{"key": "song", "value": "imagine"}]}\n')
        junit = self.path("right.xml")
        self.assertExit(self.run_tool("eval", "--junit", junit, "--config", MUSIC,
                                      "--tests", tests), OK)
        (case,) = ET.parse(junit).getroot().iter("testcase")
        self.assertIsNone(case.find("failure"))
        run = self.run_tool("eval", "--junit", self.path("no/such/dir.xml"), "--config", MUSIC,
                            "--tests", tests)
        self.assertExit(run, FAILED)
        self.assertIn("cannot write the JUnit report", run.err)


class EvalInputErrorsTest(ToolTestCase):
    def test_bad_test_sets_are_named_with_line_and_column(self):
        good = '{"query": "play imagine", "intent": "play_song"}\n'
        cases = [
            (good + '{"query": "x", "intent": }\n',
             ':2:26: Invalid value: expected one JSON object per line, as {"query": '),
            (good + 'query: x\n', ":2:1: Invalid value: expected one JSON object per line"),
            (good + '["x"]\n', ":2:1: a test case must be a JSON object"),
            (good + '{"intent": "x"}\n', ':2:1: "query" must be a string'),
            ('{"query": "x", "intent": "y", "slots": [{"key": 1}]}\n', ":1:1: each slot"),
            ('{"query": "x", "intent": "y", "slots": [{"key": "a"}]}\n', ":1:1: each slot"),
            ('{"query": "x", "intent": "y", "slots": [{"key": "a", "canonical": 5}]}\n',
             ':1:1: a slot\'s "canonical" must be a string'),
            ("\n  \n", "the test set holds no case"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                tests = self.write("set.jsonl", text)
                run = self.run_tool("eval", "--config", MUSIC, "--tests", tests)
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)
                self.assertEqual(run.out, "")
                # Read from standard input, the same text is named so.
                run = self.run_tool("eval", "--config", MUSIC, "--tests", "-",
                                    stdin=text.encode())
                self.assertExit(run, USAGE)
                self.assertIn("standard input" + message if message.startswith(":") else message,
                              run.err)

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


YAML_TESTS = os.path.join(CLI_DATA, "yaml_tests")
YAML_CONFIG = os.path.join(YAML_TESTS, "config.json")


class EvalYamlTest(ToolTestCase):
    """Test YAML of a template set: a folder of files (not _fixtures.yaml nor
    _test_failures.yaml, which here do not even parse) or one file, scored by
    key. a_right.yaml holds three right cases (a canonical value, a list of
    values, a number written 50.0), b_wrong.yaml three with the right intent
    and wrong slots (one extra, one missing, slots where none are
    expected)."""

    def test_folder_is_scored_by_key(self):
        run = self.run_tool("eval", "--json", "--config", YAML_CONFIG, "--tests", YAML_TESTS)
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual((report["queries"], report["intent_correct"], report["exact_correct"]),
                         (6, 6, 3))
        self.assertEqual(report["exact_accuracy"], 0.5)
        got = [(os.path.basename(f["file"]), f["line"], f["missing"], f["unexpected"])
               for f in report["failures"]]
        self.assertEqual(got, [
            ("b_wrong.yaml", 4, [], [{"key": "level", "value": "50"}]),
            ("b_wrong.yaml", 10, [{"key": "domain", "value": "light"}], []),
            ("b_wrong.yaml", 17, [], [{"key": "area", "value": "Kitchen"}]),
        ])
        text = self.run_tool("eval", "--config", YAML_CONFIG, "--tests", YAML_TESTS)
        self.assertIn("exact accuracy:   3/6  50.00%", text.out)
        self.assertIn("b_wrong.yaml:10: lights on in the kitchen", text.out)

    def test_one_file_and_the_jsonl_report_keeps_its_text(self):
        run = self.run_tool("eval", "--json", "--config", YAML_CONFIG,
                            "--tests", os.path.join(YAML_TESTS, "a_right.yaml"))
        self.assertExit(run, OK)
        self.assertEqual((run.json()["queries"], run.json()["exact_correct"]), (3, 3))
        # A test set of lines has the exact figure in JSON only.
        jsonl = self.run_tool("eval", "--config", MUSIC, "--tests", MUSIC_TESTS)
        self.assertNotIn("exact accuracy", jsonl.out)
        self.assertEqual(self.run_tool("eval", "--json", "--config", MUSIC, "--tests",
                                       MUSIC_TESTS).json()["exact_correct"], 8)

    def test_malformed_yaml_names_file_and_position(self):
        cases = [
            ("tests:\n  - sentences: [a\n", "bad.yaml:3:1: "),
            ("tests:\n  - sentences: [a]\n    intent: {slots: {}}\n", "bad.yaml:3:13: "),
            ("tests:\n  - sentences: [[a]]\n    intent: {name: x}\n", "bad.yaml:2:17: "),
            ("language: xx\n", "bad.yaml:1:1: "),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.write("bad.yaml", text)
                run = self.run_tool("eval", "--config", YAML_CONFIG, "--tests",
                                    self.path("bad.yaml"))
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)

    def test_block_context_is_the_callers_context(self):
        self.write("here.json", json.dumps({"intentMap": {"lights_here": {"templates": [{
            "sentences": ["lights on"], "requiresContext": {"area": {"slot": True}}}]}}}))
        self.write("here.yaml", "tests:\n"
                   "  - sentences: [lights on]\n"
                   "    intent: {name: lights_here, slots: {area: Kitchen},"
                   " context: {area: Kitchen}}\n"
                   "  - sentences: [lights on]\n"
                   "    intent: {name: unknown}\n"
                   "  - sentences: [lights on]\n"
                   "    intent: {name: lights_here, slots: {area: Bedroom},"
                   " context: {area: Kitchen}}\n")
        run = self.run_tool("eval", "--json", "--config", self.path("here.json"),
                            "--tests", self.path("here.yaml"))
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual(report["exact_correct"], 2, run.out)
        # The failure names the template that matched it; a set of rules has none.
        self.assertEqual([f["nearest_template"] for f in report["failures"]],
                         [{"intent": "lights_here", "group": 0, "template": "lights on"}])
        rules = self.run_tool("eval", "--json", "--config", YAML_CONFIG, "--tests", YAML_TESTS)
        self.assertEqual({f["nearest_template"] is None for f in rules.json()["failures"]},
                         {True})

    # data/README.md: the imported template sets scored on their own test
    # sentences, as given and with their contexts.
    def test_imported_data_sets_give_the_documented_figures(self):
        for name, queries, intent, exact in [("en", 1024, 1024, 1024),
                                             ("zh-cn", 232, 232, 232)]:
            with self.subTest(set=name):
                run = self.run_tool(
                    "eval", "--json", "--config",
                    os.path.join(DATA, f"ha-intents-{name}.config.json"),
                    "--tests", os.path.join(DATA, f"ha-intents-{name}.tests"))
                self.assertExit(run, OK)
                report = run.json()
                self.assertEqual((report["queries"], report["intent_correct"],
                                  report["exact_correct"]), (queries, intent, exact))
