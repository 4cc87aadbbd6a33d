"""lumen-nlu check: one configuration holding one of each problem, one
holding one of each hint (warnings and infos, no error), clean
configurations, JSON errors, warnings alone."""
import json
import os
import unittest

from clitest import CLI_DATA, DATA, EXAMPLES, FAILED, OK, USAGE, ToolTestCase

PROBLEMS = os.path.join(CLI_DATA, "problems.json")
HINTS = os.path.join(CLI_DATA, "hints.json")
VALUES = os.path.join(CLI_DATA, "values_problems.json")

# The findings of VALUES, in order: (line, column, severity, kind, pieces
# of the message).
VALUE_FINDINGS = [
    (11, 39, "warning", "value", ['word "sitting room" of "values" entry "area" is no word of '
                                  'vocabulary "area"', 'the vocabulary has "Sitting room"']),
    (11, 78, "warning", "type", ['the value of word "hall" of "values" entry "area" is a '
                                 'number']),
    (12, 5, "warning", "value", ['"values" entry "aera" names no vocabulary']),
    (15, 14, "warning", "type", ['"values" entry "share" is an array, not an object']),
    (18, 15, "info", "value", ['2 of 4 word(s) of vocabulary "amount" do not read as a number '
                               '(its kind): "a few", "some"']),
    (19, 14, "warning", "value", ['none of the 1 word(s) of vocabulary "level" that its '
                                  '"values" entry does not name reads as a percentage']),
    (20, 14, "warning", "value", ['kind "percents", which does not exist',
                                  'did you mean "percent"?']),
    (21, 5, "warning", "value", ['"valueKinds" entry "zone" names no vocabulary']),
    (22, 14, "warning", "type", ['"valueKinds" entry "timer" is a number, not a string']),
    (24, 13, "warning", "value", ['kind "nmuber", which does not exist',
                                  'did you mean "number"?']),
]

INTENT = {"i": {"slots": [{"tag": "t"}], "regexRules": ["<t>"]}}

# (what, configuration text, its findings as (severity, kind), a piece of
# the first finding's message).
VALUE_CASES = [
    ("synonyms and kinds that fit",
     {"vocabMap": {"t": ["lounge", "ten minutes", "half an hour"]},
      "values": {"t": {"lounge": "living room"}}, "valueKinds": {"t": "duration"},
      "intentMap": INTENT}, [], None),
    ("words fold under caseInsensitive, as the resolver folds them",
     {"options": {"caseInsensitive": True}, "vocabMap": {"t": ["Lounge", "ZWANZIG"]},
      "values": {"t": {"lounge": "living room", "zwanzig": "20"}}, "valueKinds": {"t": "number"},
      "intentMap": INTENT}, [], None),
    ("every word is named by values: the kind reads none",
     {"vocabMap": {"t": ["lots"]}, "values": {"t": {"lots": "100"}},
      "valueKinds": {"t": "number"}, "intentMap": INTENT}, [], None),
    ("a pattern vocabulary's texts cannot be known",
     {"regexVocabMap": {"t": ["[a-z]+"]}, "values": {"t": {"anything": "x"}},
      "valueKinds": {"t": "percent"}, "intentMap": INTENT}, [], None),
    ("no word reads as the kind",
     {"vocabMap": {"t": ["soon", "later"]}, "valueKinds": {"t": "duration"},
      "intentMap": INTENT}, [("warning", "value")],
     'none of the 2 word(s) of vocabulary "t" reads as a duration'),
    ("date words that name a date but no time, for a date and time",
     {"vocabMap": {"t": ["tomorrow", "next week"]}, "valueKinds": {"t": "datetime"},
      "intentMap": INTENT}, [("warning", "value")],
     'none of the 2 word(s) of vocabulary "t" reads as a date and time'),
    ("date words that read, but for a period",
     {"vocabMap": {"t": ["tomorrow", "明天", "next week"]}, "valueKinds": {"t": "date"},
      "intentMap": INTENT}, [("info", "value")],
     '1 of 3 word(s) of vocabulary "t" do not read as a date (its kind): "next week"'),
    ("values that is no object",
     {"values": ["t"], "vocabMap": {"t": ["x"]}, "intentMap": INTENT}, [("warning", "type")],
     '"values" is an array, not an object: no canonical value is read'),
    ("valueKinds that is no object",
     {"valueKinds": "number", "vocabMap": {"t": ["x"]}, "intentMap": INTENT},
     [("warning", "type")], '"valueKinds" is a string, not an object'),
    ("a name close to a vocabulary's",
     {"vocabMap": {"amount": ["two"]}, "valueKinds": {"amounts": "number"},
      "intentMap": {"i": {"slots": [{"tag": "amount"}], "regexRules": ["<amount>"]}}},
     [("warning", "value")], 'did you mean "amount"?'),
    ("repeated entries and words; the words are read with the kind that counts",
     '{"vocabMap": {"t": ["x", "50%"]}, "intentMap": {"i": {"slots": [{"tag": "t"}], '
     '"regexRules": ["<t>"]}}, "values": {"t": {"x": "1", "x": "2"}, "t": {"x": "3"}}, '
     '"valueKinds": {"t": "number", "t": "percent"}}',
     [("warning", "member")] * 3, 'in "values" entry "t", word "x" appears again'),
    ("builtins provide tags; a kind of valueKinds may repeat theirs",
     {"builtins": {"n": "number"}, "valueKinds": {"n": "number"},
      "intentMap": {"i": {"slots": [{"tag": "n"}], "regexRules": ["<n>"]}}}, [], None),
    ("a name in builtins and valueKinds with two kinds",
     {"builtins": {"n": "number"}, "valueKinds": {"n": "duration"},
      "intentMap": {"i": {"slots": [{"tag": "n"}], "regexRules": ["<n>"]}}},
     [("error", "value")], '"builtins" tags "n" as "number": a name in both needs one kind'),
    ("with trimPunctuation, a rule that spells punctuation at its end never matches",
     {"options": {"trimPunctuation": True}, "vocabMap": {"room": ["kitchen"]},
      "intentMap": {"i": {"slots": [{"tag": "room"}],
                          "regexRules": ["what is <room>\\?", "what is <room>[?]?", "<room>\\.?",
                                         "<room> please"]}}},
     [("warning", "rule")], 'it spells "?" at its end, but with the option trimPunctuation'),
    ("without trimPunctuation the final punctuation is matched",
     {"vocabMap": {"room": ["kitchen"]},
      "intentMap": {"i": {"slots": [{"tag": "room"}], "regexRules": ["what is <room>\\?"]}}},
     [], None),
    ("a builtin of no kind",
     {"builtins": {"n": "numbers"},
      "intentMap": {"i": {"slots": [{"tag": "n"}], "regexRules": ["<n>"]}}},
     [("warning", "value"), ("warning", "slot")], 'did you mean "number"?'),
]


class CheckTest(ToolTestCase):
    def test_finds_one_of_each_problem_where_it_is(self):
        run = self.run_tool("check", "--json", PROBLEMS)
        self.assertExit(run, FAILED)
        report = run.json()
        found = {(f["severity"], f["kind"], f["line"], f["column"]) for f in report["findings"]}
        expected = {
            ("warning", "type", 2, 14),       # "version" is a string
            ("error", "variable", 5, 32),     # ${nowhere}
            ("warning", "type", 6, 5),        # an entry that is no object
            ("warning", "word", 9, 23),       # empty word
            ("warning", "type", 10, 16),      # vocabulary that is no array
            ("warning", "word", 11, 14),      # vocabulary without words
            ("error", "pattern", 14, 29),     # does not compile
            ("error", "pattern", 14, 42),     # does not expand
            ("info", "unused", 19, 59),       # slot "when" takes tag "date"
            ("warning", "slot", 19, 74),      # tag "date" nothing provides
            ("error", "rule", 20, 43),        # placeholder <town>
            ("error", "rule", 20, 61),        # does not compile
            ("error", "rule", 20, 76),        # ${digit} days: a bad repeat
            ("warning", "rule", 20, 76),      # ${...} in a rule
            ("warning", "rule", 20, 100),     # no placeholder: never matches
            ("warning", "member", 21, 7),     # unknown member of an intent
            ("warning", "intent", 23, 17),    # no rules
            ("warning", "intent", 24, 17),    # no slots
            ("warning", "rule", 24, 33),      # its one rule has no placeholder
            ("warning", "member", 26, 3),     # "intentmap": did you mean "intentMap"?
        }
        self.assertEqual(found, expected)
        self.assertEqual((report["errors"], report["warnings"], report["infos"]), (6, 13, 1))
        messages = " | ".join(f["message"] for f in report["findings"])
        for piece in ['pattern "(unclosed"', 'intent "weather", rule "bad (<city>"',
                      "placeholder <town>", 'takes tag "date"', 'did you mean "intentMap"?',
                      "for the slot tag, write <digit>"]:
            self.assertIn(piece, messages)

    def test_text_lines_name_file_line_and_column(self):
        run = self.run_tool("check", "--config", PROBLEMS)
        self.assertExit(run, FAILED)
        self.assertIn(PROBLEMS + ':20:61: error [rule]: intent "weather", rule "bad (<city>"',
                      run.out)
        self.assertTrue(run.out.endswith(PROBLEMS + ": 6 error(s), 13 warning(s), 1 info(s)\n"),
                        run.out)

    def test_hints_are_warnings_and_infos(self):
        run = self.run_tool("check", "--json", HINTS)
        self.assertExit(run, OK)  # warnings and infos alone exit 0
        report = run.json()
        self.assertEqual([(f["severity"], f["kind"], f["line"], f["column"])
                          for f in report["findings"]], [
            ("info", "case", 3, 25),            # "Imagine" beside "imagine"
            ("warning", "word", 3, 36),         # "yesterday "
            ("info", "unused", 8, 26),          # slot "title" takes tag "song"
            ("warning", "duplicate", 9, 22),    # "listen" has the same rule, sorts first
            ("warning", "syntax", 9, 41),       # [\d]
            ("info", "unused", 10, 21),         # a black list
            ("warning", "placeholder", 14, 41),  # \{song}
            ("warning", "member", 15, 7),       # "rules"
        ])
        self.assertEqual((report["errors"], report["warnings"], report["infos"]), (0, 5, 3))
        text = self.run_tool("check", HINTS)
        self.assertExit(text, OK)
        lines = text.out.splitlines()
        self.assertEqual(len(lines), 9)
        self.assertTrue(lines[0].startswith(HINTS + ':3:25: info [case]: words "imagine" and '
                                            '"Imagine" of vocabulary "song" differ only in case'),
                        lines[0])
        self.assertIn('goes to "listen", because equal candidates keep the order of the intent '
                      'keys', lines[3])
        self.assertIn('did you mean "regexRules"?', lines[7])
        self.assertEqual(lines[8], HINTS + ": 0 error(s), 5 warning(s), 3 info(s)")

    def test_close_words_are_noted_with_the_option_fuzzy(self):
        config = {"vocabMap": {"device": ["lamps", "lamp", "heater"], "area": ["heaters", "hall"]},
                  "intentMap": {"on": {"slots": [{"tag": "device"}, {"tag": "area"}],
                                       "regexRules": ["<device> in <area>"]}}}
        cases = [(None, []),
                 ({"maxEdits": 1},
                  ['2 pair(s) of vocabulary words lie within 1 edit(s) of each other: '
                   '"heaters" (area) and "heater" (device), "lamp" (device) and "lamps" (device); '
                   'with the option fuzzy']),
                 # "lamps" is too short to take an edit, and "lamp" too.
                 ({"maxEdits": 1, "minWordLength": 6},
                  ['1 pair(s) of vocabulary words lie within 1 edit(s) of each other: '
                   '"heaters" (area) and "heater" (device);'])]
        config["options"] = {"fuzzy": {"maxEdits": 3}}
        path = self.write("close.json", json.dumps(config))
        (warning,) = [f["message"] for f in self.run_tool("check", "--json", path).json()["findings"]
                      if f["severity"] == "warning"]
        self.assertEqual(warning, 'option "fuzzy": "maxEdits" is 3, outside 0 to 2: it counts as 2')
        del config["options"]
        for fuzzy, expected in cases:
            with self.subTest(fuzzy=fuzzy):
                if fuzzy is not None:
                    config["options"] = {"fuzzy": fuzzy}
                path = self.write("close.json", json.dumps(config))
                run = self.run_tool("check", "--json", path)
                self.assertExit(run, OK)
                found = [f["message"] for f in run.json()["findings"] if f["kind"] == "fuzzy"]
                self.assertEqual(len(found), len(expected), found)
                for message, start in zip(found, expected):
                    self.assertTrue(message.startswith(start), message)

    def test_the_rule_in_two_intents_answers_as_the_warning_says(self):
        # The intent that wins the tie is the one the engine answers with.
        report = self.run_tool("check", "--json", HINTS).json()
        (duplicate,) = [f for f in report["findings"] if f["kind"] == "duplicate"]
        run = self.run_tool("parse", "--no-services", "--config", HINTS, "play imagine")
        self.assertExit(run, OK)
        winner = run.json_lines()[0]["intent"]
        self.assertEqual(winner, "listen")
        self.assertIn(f'goes to "{winner}"', duplicate["message"])

    def test_expansion_past_the_configurations_cap(self):
        # Each variable doubles the one before; v20 would pass 4,194,304
        # characters written over the whole configuration, as the tagger
        # counts it.
        entries = [{"key": "v0", "value": "ab"}] + [
            {"key": f"v{i}", "value": f"${{v{i - 1}}}${{v{i - 1}}}"} for i in range(1, 25)]
        path = self.write("doubling.json", json.dumps({"variableEntrys": entries}))
        run = self.run_tool("check", "--json", path)
        self.assertExit(run, FAILED)
        (finding,) = [f for f in run.json()["findings"] if f["severity"] == "error"][:1]
        self.assertIn('variable "v20" does not expand (the variables and patterns of the '
                      "configuration would expand to more than 4194304 characters)",
                      finding["message"])

    def test_clean_configurations(self):
        path = os.path.join(EXAMPLES, "weather_zh.json")
        run = self.run_tool("check", path)
        self.assertExit(run, OK)
        self.assertEqual(run.out, path + ": no problems found\n")
        # Music's volume slot is named "level" but keyed "volume": an info,
        # and nothing else.
        run = self.run_tool("check", "--json", os.path.join(EXAMPLES, "music_en.json"))
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual((report["errors"], report["warnings"], report["infos"]), (0, 0, 1))
        self.assertEqual([(f["severity"], f["kind"]) for f in report["findings"]],
                         [("info", "unused")])

    def test_real_data_has_warnings_only(self):
        # Intents and rules from training sentences without a slot value:
        # real findings (they can never match), but no errors.
        run = self.run_tool("check", "--json", os.path.join(DATA, "ha_en.config.json"))
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual(report["errors"], 0)
        self.assertEqual({f["kind"] for f in report["findings"]}, {"intent", "rule"})
        self.assertIn('intent "HassMediaPause": 1 of', " ".join(
            f["message"] for f in report["findings"]))

    def test_warnings_alone_exit_0(self):
        path = self.write("warn.json", '{"version": 1, "vocabMap": {"a": ["x", ""]},'
                                       ' "intentMap": {"i": {"slots": [{"name": "a", "tag": "a"}],'
                                       ' "regexRules": ["<a>"]}}}')
        run = self.run_tool("check", "--json", path)
        self.assertExit(run, OK)
        self.assertEqual([(f["severity"], f["kind"]) for f in run.json()["findings"]],
                         [("warning", "word")])
        self.assertEqual(run.json()["infos"], 0)
        # Without infos the summary names errors and warnings only.
        run = self.run_tool("check", path)
        self.assertTrue(run.out.endswith(path + ": 0 error(s), 1 warning(s)\n"), run.out)

    def test_json_and_document_errors(self):
        cases = [
            ('{"version": 1,\n  "vocabMap": {,}}', (2, 16), "Missing a name"),
            ('[1, 2]', (1, 1), "the root is an array"),
            ('{"a": 1} {"b": 2}', (1, 10), "must not be followed by other values"),
        ]
        for text, position, message in cases:
            with self.subTest(text=text):
                run = self.run_tool("check", "--json", self.write("c.json", text))
                self.assertExit(run, FAILED)
                (finding,) = run.json()["findings"]
                self.assertEqual((finding["line"], finding["column"]), position)
                self.assertIn(message, finding["message"])

    def test_check_reads_member_names_as_the_engine_does(self):
        # A name that is a known one up to a zero character is another
        # name: the engine never reads these intents, and check says so.
        text = ('{"vocabMap": {"t": ["x"]}, "intentMap\\u0000": '
                '{"i": {"slots": [{"tag": "t"}], "regexRules": ["<t>"]}}}')
        path = self.write("zero.json", text)
        run = self.run_tool("check", "--json", path)
        self.assertExit(run, OK)
        (finding,) = run.json()["findings"]
        self.assertEqual((finding["kind"], finding["column"]), ("member", 28))
        self.assertIn('unknown member "intentMap\\u0000" in the top level', finding["message"])
        self.assertIn('did you mean "intentMap"?', finding["message"])
        answer = self.run_tool("-q", "parse", "--no-services", "--config", path, "x")
        self.assertEqual(json.loads(answer.out)["intent"], "unknown")

    def test_a_word_that_is_not_utf8_rejects_the_whole_configuration(self):
        path = self.path("latin1.json")
        with open(path, "wb") as f:
            f.write(b'{"vocabMap": {"city": ["caf\xe9"]}}')
        run = self.run_tool("check", "--json", path)
        self.assertExit(run, FAILED)
        (finding,) = run.json()["findings"]
        self.assertEqual((finding["kind"], finding["line"], finding["column"]), ("utf8", 1, 24))

    def test_a_name_that_is_not_utf8_rejects_the_whole_configuration(self):
        # The names the engine converts to wide text or hands to the host.
        intent = b'"slots": [{"tag": "t"}], "regexRules": ["<t>"]'
        cases = [
            (b'{"vocabMap": {"c\xe9": ["x"]}}', (1, 15), "the name of vocabulary"),
            (b'{"regexVocabMap": {"c\xe9": ["x"]}}', (1, 20),
             "the name of regular-expression vocabulary"),
            (b'{"intentMap": {"\xff": {' + intent + b'}}, "vocabMap": {"t": ["x"]}}', (1, 16),
             "the key of intent"),
            (b'{"intentMap": {"i": {"slots": [{"tag": "\xff"}]}}}', (1, 40),
             "the tag of slot 0 of intent"),
            (b'{"vocabMap": {"t": ["x"]}, "values": {"c\xe9": {}}}', (1, 39),
             'the name of "values" entry'),
            (b'{"vocabMap": {"t": ["x"]}, "values": {"t": {"caf\xe9": "x"}}}', (1, 45),
             'word "caf\ufffd" of "values" entry "t"'),
            (b'{"vocabMap": {"t": ["x"]}, "values": {"t": {"x": "caf\xe9"}}}', (1, 50),
             'the value of word "x" of "values" entry "t"'),
            (b'{"vocabMap": {"t": ["x"]}, "valueKinds": {"c\xe9": "number"}}', (1, 43),
             'the name of "valueKinds" entry'),
        ]
        for text, position, message in cases:
            with self.subTest(text=text):
                path = self.path("name.json")
                with open(path, "wb") as f:
                    f.write(text)
                run = self.run_tool("check", "--json", path)
                self.assertExit(run, FAILED)
                (finding,) = [f for f in run.json()["findings"] if f["severity"] == "error"]
                self.assertEqual((finding["kind"], finding["line"], finding["column"]),
                                 ("utf8", *position))
                self.assertIn(message, finding["message"])
        # Names the engine neither converts nor emits keep their bytes.
        path = self.path("carried.json")
        with open(path, "wb") as f:
            f.write(b'{"variableEntrys": [{"key": "\xff", "value": "v"}], "vocabMap": {"t": ["x"]}, '
                    b'"intentMap": {"i": {"name": "\xff", "slots": [{"name": "\xff", "tag": "t"}], '
                    b'"regexRules": ["<t>"]}}, '
                    # The reader converts neither a word whose value is no
                    # string nor the name of a kind it does not know.
                    b'"values": {"t": {"\xff": 1}}, "valueKinds": {"\xff": "numbers"}}')
        run = self.run_tool("check", "--json", path)
        self.assertExit(run, OK)
        self.assertEqual(run.json()["errors"], 0)

    def test_values_and_value_kinds(self):
        run = self.run_tool("check", "--json", VALUES)
        self.assertExit(run, OK)  # warnings and infos only
        findings = run.json()["findings"]
        # The pattern vocabulary "minutes" is judged neither by its words
        # nor by its kind: nothing at lines 13 and 23.
        self.assertEqual([(f["line"], f["column"], f["severity"], f["kind"]) for f in findings],
                         [entry[:4] for entry in VALUE_FINDINGS])
        for finding, (*_, pieces) in zip(findings, VALUE_FINDINGS):
            for piece in pieces:
                self.assertIn(piece, finding["message"])
        for what, config, expected, piece in VALUE_CASES:
            with self.subTest(what):
                text = config if isinstance(config, str) else json.dumps(config)
                run = self.run_tool("check", "--json", self.write("v.json", text))
                self.assertExit(run, FAILED if ("error", "value") in expected else OK)
                found = run.json()["findings"]
                self.assertEqual([(f["severity"], f["kind"]) for f in found], expected, found)
                if piece is not None:
                    self.assertIn(piece, found[0]["message"])

    def test_input_errors(self):
        self.assertExit(self.run_tool("check", self.path("missing.json")), USAGE)
        # A FIFO nobody writes to is refused, not waited on.
        fifo = self.path("fifo.json")
        os.mkfifo(fifo)
        run = self.run_tool("check", fifo, timeout=30)
        self.assertExit(run, USAGE)
        self.assertIn("not a regular file", run.err)
        self.assertExit(self.run_tool("check"), USAGE)
        self.assertExit(self.run_tool("check", "--bogus", PROBLEMS), USAGE)


if __name__ == "__main__":
    unittest.main()
