"""lumen-nlu parse: answers, formats, input sources, the engine log, errors."""
import json
import os
import select
import subprocess
import stat
import unittest

from clitest import FAILED, MUSIC, OK, TOOL, USAGE, WEATHER, ToolTestCase


def spell(answer):
    return [(s["key"], s["value"], s["start"], s["length"]) for s in answer["slots"]]


class ParseTest(ToolTestCase):
    def test_answers_each_argument_with_one_json_object(self):
        run = self.run_tool("parse", "--config", MUSIC, "play yesterday by the beatles",
                            "what time is it")
        self.assertExit(run, OK)
        first, second = run.json_lines()
        self.assertEqual(first["intent"], "play_song")
        self.assertEqual(first["version"], 3)
        self.assertEqual(first["query"], "play yesterday by the beatles")
        self.assertEqual(spell(first), [("action", "play", 0, 4), ("song", "yesterday", 5, 9),
                                        ("artist", "the beatles", 18, 11)])
        self.assertEqual(second, {"intent": "unknown", "version": 3,
                                  "query": "what time is it", "slots": []})

    def test_alternatives_add_score_and_the_list_after_the_other_members(self):
        run = self.run_tool("parse", "--no-services", "--config", MUSIC, "--alternatives", "3",
                            "play yesterday by the beatles", "what time is it")
        self.assertExit(run, OK)
        first, second = run.json_lines()
        self.assertEqual(list(first), ["intent", "version", "query", "slots", "score",
                                       "alternatives"])
        plain = self.run_tool("parse", "--no-services", "--config", MUSIC,
                              "play yesterday by the beatles").json_lines()[0]
        self.assertEqual({k: first[k] for k in plain}, plain)
        # 24 of the query's 29 characters are in its three slots.
        self.assertEqual(first["score"], 0.8276)
        self.assertEqual(first["alternatives"][0], {k: first[k] for k in plain | {"score": 0}})
        self.assertEqual(second, {"intent": "unknown", "version": 3, "query": "what time is it",
                                  "slots": [], "score": 0, "alternatives": []})
        for bad in ("0", "17"):
            self.assertExit(self.run_tool("parse", "--no-services", "--config", MUSIC,
                                          "--alternatives", bad, "x"), USAGE)

    def test_reads_one_query_per_line_of_standard_input(self):
        # Positions count code points, not bytes; a CR before the line end is
        # not part of the query.
        run = self.run_tool("parse", "--no-services", "--config", WEATHER,
                            stdin="北京天气\r\n深圳未来三天的天气\n你好".encode())
        self.assertExit(run, OK)
        answers = run.json_lines()
        self.assertEqual([a["query"] for a in answers], ["北京天气", "深圳未来三天的天气", "你好"])
        self.assertEqual(spell(answers[1]), [("city", "深圳", 0, 2), ("days", "三天", 4, 2),
                                             ("weather", "天气", 7, 2)])
        self.assertEqual(answers[2]["intent"], "unknown")

    def test_text_format_is_a_readable_table(self):
        run = self.run_tool("parse", "--format", "text", "--config", MUSIC, "start adele")
        self.assertExit(run, OK)
        self.assertIn("intent:  play_artist  (version 3)", run.out)
        self.assertRegex(run.out, r"key\s+value\s+start\s+length")
        self.assertRegex(run.out, r"artist\s+adele\s+6\s+5")

    def test_a_query_that_is_not_utf8_still_gives_valid_json(self):
        run = self.run_tool("parse", "--config", MUSIC, stdin=b"play \xff\xfe\nplay imagine\n")
        self.assertExit(run, FAILED)
        failed, answered = run.json_lines()
        # The tagger rejects the text: the engine's empty answer, marked
        # with the stage, and the query as asked (U+FFFD for each bad byte).
        self.assertEqual(failed, {"intent": "", "version": 0, "query": "play \ufffd\ufffd",
                                  "slots": [], "error": {"code": -1, "stage": "tagger"}})
        self.assertEqual(answered["intent"], "play_song")
        run = self.run_tool("parse", "--format", "text", "--config", MUSIC, stdin=b"play \xff\n")
        self.assertExit(run, FAILED)
        self.assertIn("(no answer: the tagger failed, error code -1)", run.out)

    def test_an_encoded_surrogate_or_overlong_form_is_not_utf8(self):
        # ED A0 80 is U+D800 in UTF-8's form, which UTF-8 forbids, and C0 80
        # an overlong zero: a configuration holding them is refused as a
        # whole, and a query holding them fails in the tagger as any other
        # bytes that are not UTF-8 do.
        for bad in (b"\xed\xa0\x80", b"\xc0\x80"):
            with self.subTest(bad=bad):
                config = self.path("bad.json")
                with open(config, "wb") as f:
                    f.write(b'{"version": 5, "vocabMap": {"action": ["play"], "song": ["' + bad +
                            b'x"]}, "intentMap": {"play_song": {"slots": [{"name": "song", '
                            b'"tag": "song"}, {"name": "action", "tag": "action"}], '
                            b'"regexRules": ["<action> <song>"]}}}')
                run = self.run_tool("-q", "parse", "--no-services", "--config", config,
                                    stdin=b"play x\n")
                self.assertExit(run, USAGE)
                self.assertIn("is not a usable configuration", run.err)
                run = self.run_tool("-q", "check", "--json", config)
                self.assertExit(run, FAILED)
                self.assertEqual([f["kind"] for f in run.json()["findings"]], ["utf8"])
                run = self.run_tool("-q", "parse", "--no-services", "--config", MUSIC,
                                    stdin=b"ab" + bad + b"cd\n")
                self.assertExit(run, FAILED)
                self.assertEqual(json.loads(run.out)["error"], {"code": -1, "stage": "tagger"})


class CanonicalTest(ToolTestCase):
    # query, its slot's text, its canonical value (None: nothing resolved)
    CASES = [("go to the sitting room", "sitting room", "living room"),
             ("去客厅", "客厅", "living room"),
             ("go to the kitchen", "kitchen", None),
             ("add twenty five apples", "twenty five", "25"),
             ("add a few apples", "a few", None),
             ("亮度调到百分之五十", "百分之五十", "50"),
             ("定时一个半小时", "一个半小时", "PT1H30M"),
             ("定时一会儿", "一会儿", None),
             ("wake me at 7 pm", "7 pm", "19:00:00"),
             ("早上七点叫我", "早上七点", "07:00:00"),
             ("wake me at this weekend", "this weekend", None)]

    def test_json_names_the_canonical_value_only_when_resolved(self):
        queries = [query for query, _, _ in self.CASES]
        run = self.run_tool("-q", "parse", "--no-services", "--config", self.values_config(),
                            *queries)
        self.assertExit(run, OK)
        plain = self.run_tool("-q", "parse", "--no-services", "--config",
                              self.values_config(with_values=False), *queries)
        self.assertExit(plain, OK)
        for (query, text, canonical), line, plain_line in zip(
                self.CASES, run.out.splitlines(), plain.out.splitlines()):
            with self.subTest(query=query):
                (slot,) = json.loads(line)["slots"]
                self.assertEqual((slot["value"], slot.get("canonical")), (text, canonical))
                # Beside the value; without it, the line is the one of the
                # configuration without values.
                value = json.dumps(text, ensure_ascii=False)
                if canonical is not None:
                    self.assertIn('"value":%s,"canonical":"%s","start"' % (value, canonical),
                                  line)
                    line = line.replace(',"canonical":"%s"' % canonical, "")
                self.assertEqual(line, plain_line)
                self.assertEqual(list(json.loads(plain_line)["slots"][0]),
                                 ["key", "value", "start", "length"])

    def test_the_context_now_fixes_the_instant_of_dates(self):
        config = self.write("alarm.json", json.dumps({
            "vocabMap": {"at": ["7", "七点"]},
            "intentMap": {"wake": {"slots": [{"tag": "at"}],
                                   "regexRules": ["wake me at <at>", "<at>叫我"]}},
            "valueKinds": {"at": "datetime"}}))
        for now, canonical in [("2027-01-04T09:30:00+08:00", "2027-01-04T19:00:00+08:00"),
                               ("2027-01-04T20:00:00-05:00", "2027-01-05T07:00:00-05:00")]:
            run = self.run_tool("-q", "parse", "--no-services", "--config", config,
                                "--context", "now=" + now, "wake me at 7", "七点叫我")
            self.assertExit(run, OK)
            for line in run.out.splitlines():
                self.assertEqual(json.loads(line)["slots"][0]["canonical"], canonical)
        run = self.run_tool("-q", "parse", "--no-services", "--config", config,
                            "--context", "now=tomorrow", "wake me at 7")
        self.assertExit(run, USAGE)
        self.assertIn('the context\'s "now" is not an ISO 8601 date and time', run.err)

    def test_text_has_a_canonical_column_when_some_slot_has_one(self):
        run = self.run_tool("-q", "parse", "--no-services", "--format", "text", "--config",
                            self.values_config(), "go to the sitting room", "go to the kitchen")
        self.assertExit(run, OK)
        resolved, unresolved = run.out.split("\n\n")
        self.assertRegex(resolved, r"key\s+value\s+canonical\s+start\s+length")
        self.assertRegex(resolved, r"area\s+sitting room\s+living room\s+10\s+12")
        self.assertRegex(unresolved, r"key\s+value\s+start\s+length")
        self.assertNotIn("canonical", unresolved)

    def test_explain_shows_it_beside_the_value(self):
        config = self.values_config()
        run = self.run_tool("-q", "explain", "--config", config, "定时一个半小时")
        self.assertExit(run, OK)
        self.assertIn('"value":"一个半小时","canonical":"PT1H30M"', run.out)
        run = self.run_tool("-q", "explain", "--json", "--config", config, "add a few apples")
        self.assertExit(run, OK)
        self.assertEqual(run.json()["answer"]["slots"],
                         [{"key": "amount", "value": "a few", "start": 4, "length": 5}])


class ParseJobsTest(ToolTestCase):
    def test_jobs_give_the_same_output_in_input_order(self):
        # Enough lines that the workers overtake each other, a failed one
        # among them (exit 1 either way), and both formats.
        queries = ["play imagine", "start adele", "", "nothing", "play \udcff", "play yesterday"]
        lines = "\n".join(queries * 300).encode("utf-8", "surrogateescape") + b"\n"
        for fmt in ("json", "text"):
            with self.subTest(format=fmt):
                one = self.run_tool("-q", "parse", "--no-services", "--format", fmt,
                                    "--config", MUSIC, stdin=lines)
                many = self.run_tool("-q", "parse", "--no-services", "--format", fmt,
                                     "--jobs", "4", "--config", MUSIC, stdin=lines)
                self.assertExit(one, FAILED)
                self.assertExit(many, FAILED)
                self.assertEqual(many.raw_out, one.raw_out)
        self.assertEqual(len(one.out.split("\n\n")), len(queries) * 300)

    def test_jobs_answer_a_query_before_the_next_is_sent(self):
        # A program that waits for each answer before it writes the next
        # query gets it: no batch waits for more input. A last line without
        # its line end is answered too.
        tool = subprocess.Popen([TOOL, "-q", "parse", "--no-services", "--jobs", "4", "--config",
                                 MUSIC], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=self.env())
        try:
            for query in ("play imagine", "start adele"):
                tool.stdin.write(query.encode() + b"\n")
                tool.stdin.flush()
                ready, _, _ = select.select([tool.stdout], [], [], 30)
                self.assertTrue(ready, "no answer to " + query)
                self.assertEqual(json.loads(tool.stdout.readline())["query"], query)
            tool.stdin.write(b"play yesterday")
            tool.stdin.close()
            self.assertEqual(json.loads(tool.stdout.readline())["query"], "play yesterday")
            self.assertEqual(tool.wait(timeout=30), OK)
        finally:
            tool.kill()
            tool.wait()


class EngineLogTest(ToolTestCase):
    """The engine prints on the process's stdout; the tool keeps it apart."""

    def test_engine_lines_go_to_standard_error_by_default(self):
        run = self.run_tool("parse", "--config", MUSIC, "play imagine")
        self.assertExit(run, OK)
        self.assertEqual(len(run.json_lines()), 1)  # nothing but the answer
        self.assertIn("NluEngine: start tagger init", run.err)
        self.assertIn("result :play_song", run.err)

    def test_quiet_drops_them(self):
        run = self.run_tool("--quiet", "parse", "--config", MUSIC, "play imagine")
        self.assertExit(run, OK)
        self.assertEqual(run.err, "")
        self.assertEqual(run.json_lines()[0]["intent"], "play_song")

    def test_engine_log_keeps_them_in_a_private_file(self):
        log = self.path("engine.log")
        run = self.run_tool("parse", "--engine-log", log, "--config", MUSIC, "play imagine")
        self.assertExit(run, OK)
        self.assertEqual(run.err, "")
        with open(log, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("use local config. version=3", text)
        self.assertIn("result :play_song", text)
        self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)

    def test_the_engines_failure_lines_follow_the_same_routing(self):
        # The tagger reports a pattern it leaves out on file descriptor 2.
        config = self.write("bad_pattern.json", json.dumps({
            "version": 1, "vocabMap": {"a": ["x"]}, "regexVocabMap": {"n": ["(bad"]},
            "intentMap": {"i": {"slots": [{"name": "a", "tag": "a"}], "regexRules": ["<a>"]}}}))
        line = 'tagger: pattern of regex vocabulary "n" left out'
        loud = self.run_tool("parse", "--config", config, "x")
        self.assertIn(line, loud.err)
        quiet = self.run_tool("-q", "parse", "--config", config, "x")
        self.assertEqual(quiet.err, "")
        self.assertEqual(quiet.json_lines()[0]["intent"], "i")
        log = self.path("engine.log")
        logged = self.run_tool("--engine-log", log, "parse", "--config", config, "x")
        self.assertEqual(logged.err, "")
        with open(log, encoding="utf-8") as f:
            self.assertIn(line, f.read())
        # The tool's own messages are never dropped.
        failed = self.run_tool("-q", "parse", "--config", self.path("nothing.json"), "x")
        self.assertIn("File does not exist", failed.err)
        failed = self.run_tool("-q", "--library", self.path("none.so"), "parse", "--config",
                               config, "x")
        self.assertIn("cannot load the Corvel Lumen NLU library", failed.err)

    def test_quiet_and_engine_log_exclude_each_other(self):
        run = self.run_tool("--quiet", "--engine-log", self.path("x"), "parse", "--config",
                            MUSIC, "x")
        self.assertExit(run, USAGE)


class StateLocationTest(ToolTestCase):
    def test_default_state_database_follows_the_base_directory_rules(self):
        cases = [
            ({"XDG_STATE_HOME": self.path("xdg")}, self.path("xdg/lumen-nlu/state.db")),
            ({"XDG_STATE_HOME": None}, self.path(".local/state/lumen-nlu/state.db")),
            ({"XDG_STATE_HOME": "relative"}, self.path(".local/state/lumen-nlu/state.db")),
        ]
        for env, expected in cases:
            with self.subTest(env=env):
                run = self.run_tool("-q", "parse", "--config", MUSIC, "x", env=self.env(**env))
                self.assertExit(run, OK)
                self.assertTrue(os.path.isfile(expected), expected)
                self.assertEqual(stat.S_IMODE(os.stat(expected).st_mode), 0o600)

    def test_no_services_creates_no_state(self):
        run = self.run_tool("-q", "parse", "--no-services", "--config", MUSIC, "play imagine")
        self.assertExit(run, OK)
        self.assertFalse(os.path.exists(self.path("state")))


class ParseErrorsTest(ToolTestCase):
    def test_input_errors_exit_2_with_a_message(self):
        bad_json = self.write("bad.json", '{"version": 1,')
        cases = [
            (["parse", "--config", self.path("missing.json"), "x"], "File does not exist"),
            (["parse", "--config", bad_json, "x"], "no engine was built"),
            (["parse", "x"], "--config is required"),
            (["parse", "--config", MUSIC, "--format", "yaml", "x"], "--format"),
            (["parse", "--config", MUSIC, "--frobnicate", "x"], "frobnicate"),
            (["--library", self.path("nothing.so"), "parse", "--config", MUSIC, "x"],
             "cannot load the Corvel Lumen NLU library"),
            (["parse", "--no-services", "--state", self.path("s.db"), "--config", MUSIC, "x"],
             "excludes"),
            ([], "A subcommand is required"),
            (["frob"], "frob"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.run_tool("-q", *args)
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)
                self.assertEqual(run.out, "")
                # The engine's own lines are dropped (-q): what is left is
                # the tool's, each line marked as such.
                self.assertTrue(run.err.endswith("\n"), repr(run))
                for line in run.err.splitlines():
                    self.assertTrue(line.startswith("lumen-nlu: "), repr(run))

    def test_unknown_options_are_named(self):
        # CLI11 checks the required options first: a misspelt --config used
        # to be reported as "--config is required".
        cases = [
            (["parse", "--confg", MUSIC, "x"], "--confg", "lumen-nlu parse --help"),
            (["parse", "--confg=" + MUSIC, "x"], "--confg", "lumen-nlu parse --help"),
            (["parse", "--config", MUSIC, "-z", "x"], "-z", "lumen-nlu parse --help"),
            (["--bogus", "parse", "--config", MUSIC, "x"], "--bogus", "lumen-nlu parse --help"),
            (["eval", "--config", MUSIC, "--test", "t.jsonl"], "--test", "lumen-nlu eval --help"),
            (["explain", "--config", MUSIC, "--al", "x"], "--al", "lumen-nlu explain --help"),
        ]
        for args, option, help_command in cases:
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertExit(run, USAGE)
                self.assertEqual(run.err, "lumen-nlu: unknown option %s (run '%s' for the options)\n"
                                 % (option, help_command))
                self.assertEqual(run.out, "")

    def test_help_and_version_stay_on_standard_output(self):
        for args in (["--help"], ["parse", "--help"], ["parse", "--help", "--confg"],
                     ["--version"]):
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertExit(run, OK)
                self.assertEqual(run.err, "")
                self.assertTrue(run.out.startswith(("lumen-nlu", "Usage", "Answer")), run.out)

    def test_version_names_the_libraries(self):
        run = self.run_tool("--version")
        self.assertExit(run, OK)
        tool, library, capi = run.out.splitlines()
        self.assertRegex(tool, r"^lumen-nlu \d+\.\d+\.\d+$")
        self.assertRegex(library, r"^library: /\S+/libCorvelLumenNlu\.so\.\d+$")
        self.assertRegex(capi, r"^liblumen_nlu \d+\.\d+\.\d+ \(/\S+/liblumen_nlu\.so\.\d+\)$")
        # The library named with --library, or why it is not loaded.
        lib = library[len("library: "):]
        run = self.run_tool("--library", lib, "--version")
        self.assertIn("library: " + lib + "\n", run.out)
        run = self.run_tool("--version", "--library", self.path("none.so"))
        self.assertExit(run, OK)
        self.assertIn("library: not loaded (", run.out)

    def test_outside_text_in_messages_stays_on_its_line(self):
        # File names and option values are quoted in the tool's messages;
        # their control characters are written out (\n, \x1b, ...), so no
        # value can forge a line of its own or drive the terminal.
        forged = "\nlumen-nlu: forged\x1b[31m\r\t\x7f"
        escaped = "\\nlumen-nlu: forged\\x1b[31m\\r\\t\\x7f"
        state = self.path("state" + forged)
        os.mkdir(state)  # a directory: the warning names it
        cases = [
            (["-q", "parse", "--config", MUSIC, "--state", state, "x"], OK),
            (["-q", "parse", "--config", self.path("none" + forged), "x"], USAGE),
            (["-q", "parse", "--config", MUSIC, "--format", "yaml" + forged, "x"], USAGE),
            (["frob" + forged], USAGE),
        ]
        for args, code in cases:
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertExit(run, code)
                self.assertIn(escaped, run.err)
                self.assertFalse(any(line.startswith("lumen-nlu: forged")
                                     for line in run.err.splitlines()), run.err)
                for control in "\x1b\r\t\x7f":
                    self.assertNotIn(control, run.err)

    def test_help_on_every_subcommand(self):
        for sub in ["parse", "eval", "check", "explain", "update", "serve"]:
            with self.subTest(sub=sub):
                run = self.run_tool(sub, "--help")
                self.assertExit(run, OK)
                self.assertIn("Usage: lumen-nlu " + sub, run.out)
                self.assertIn("--config", run.out)
        run = self.run_tool("--help")
        self.assertExit(run, OK)
        self.assertIn("Exit codes: 0 success, 1", run.out)


if __name__ == "__main__":
    unittest.main()
