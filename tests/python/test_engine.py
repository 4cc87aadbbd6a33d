"""The Python package lumen_nlu from the build tree, as a Python host uses it.

The environment (set by tests/python/CMakeLists.txt): PYTHONPATH holds the
build tree's python/ folder, LUMEN_EXAMPLES the examples folder and, when
the tool is built, LUMEN_NLU the lumen-nlu binary whose answers the
engines must give."""

import concurrent.futures
import datetime
import json
import os
import pickle
import subprocess
import sys
import tempfile
import textwrap
import unittest

import lumen_nlu

EXAMPLES = os.environ["LUMEN_EXAMPLES"]
MUSIC = os.path.join(EXAMPLES, "music_en.json")
WEATHER = os.path.join(EXAMPLES, "weather_zh.json")

QUERIES = {
    MUSIC: ["play yesterday by the beatles", "play imagine", "set the volume to 30%",
            "put on something by queen", "imagine by john lennon", "play some music",
            "play help", ""],
    WEATHER: ["明天上海的气温怎么样", "北京未来三天的天气", "杭州下雨", "你好"],
}


def cli_answers(config, queries):
    """What `lumen-nlu parse --no-services` answers, one dict per query."""
    out = subprocess.run([os.environ["LUMEN_NLU"], "-q", "parse", "--no-services", "--config",
                          config, *queries], check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


class EnginesTest(unittest.TestCase):
    def test_two_engines_from_threads_answer_as_the_tool(self):
        engines = {MUSIC: lumen_nlu.Engine.from_file(MUSIC),
                   WEATHER: lumen_nlu.Engine.from_json(open(WEATHER, encoding="utf-8").read())}
        self.addCleanup(lambda: [engine.close() for engine in engines.values()])
        self.assertEqual(engines[MUSIC].version, 3)
        self.assertEqual(engines[WEATHER].version, 12)
        if "LUMEN_NLU" in os.environ:
            expected = {config: cli_answers(config, queries) for config, queries in QUERIES.items()}
        else:
            expected = {config: [engines[config].parse(q).as_dict() for q in queries]
                        for config, queries in QUERIES.items()}
        self.assertEqual(expected[MUSIC][0]["intent"], "play_song")
        self.assertEqual(expected[WEATHER][0]["slots"][1],
                         {"key": "city", "value": "上海", "start": 2, "length": 2})

        work = [(config, index) for config, queries in QUERIES.items()
                for index in range(len(queries))] * 25

        def answer(item):
            config, index = item
            result = engines[config].parse(QUERIES[config][index])
            return item, result

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            for (config, index), result in pool.map(answer, work):
                self.assertEqual(result.error_code, 0)
                self.assertEqual(result.as_dict(), expected[config][index],
                                 QUERIES[config][index])

    def test_result_fields(self):
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            result = engine.parse(b"play imagine")
        self.assertEqual((result.intent, result.version, result.query, result.error_code),
                         ("play_song", 3, "play imagine", 0))
        self.assertEqual([(s.key, s.value, s.start, s.length) for s in result.slots],
                         [("action", "play", 0, 4), ("song", "imagine", 5, 7)])
        self.assertTrue(engine.closed)

    def test_query_that_is_not_utf8_gets_the_empty_answer(self):
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            result = engine.parse(b"play \xff\xfe")
        # As `lumen-nlu parse` names it: the query as asked, each byte that
        # starts no UTF-8 sequence as U+FFFD, and the stage that failed.
        self.assertEqual(result.error_code, -1)
        self.assertEqual(result.as_dict(), {"intent": "", "version": 0, "query": "play \ufffd\ufffd",
                                            "slots": [], "error": {"code": -1, "stage": "tagger"}})

    def test_explain(self):
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            trace = engine.explain("put on something by queen")
            answer = engine.parse("put on something by queen").as_dict()
        self.assertIsInstance(trace, dict)
        self.assertEqual([(tag["name"], tag["text"]) for tag in trace["tags"]],
                         [("action", "put on"), ("artist", "queen")])
        for key in ("combinations", "candidates", "winner", "answer"):
            self.assertIn(key, trace)
        self.assertEqual(trace["answer"], answer)

    def test_explain_all(self):
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            bounded = engine.explain("play imagine")
            every = engine.explain("play imagine", all=True)
        # Every intent meets every combination; those that do not fit have
        # no tagged query. The fitting ones are the bounded object's.
        self.assertEqual(len(every["attempts"]),
                         len(every["combinations"]) * every["intent_count"])
        self.assertEqual([a for a in every["attempts"] if a["slots_fit"]], bounded["attempts"])
        unfit = [a for a in every["attempts"] if not a["slots_fit"]]
        self.assertTrue(unfit)
        self.assertTrue(all(a["tagged_query"] is None and a["matched_rule"] is None
                            for a in unfit))
        self.assertEqual({k: v for k, v in every.items() if k != "attempts"},
                         {k: v for k, v in bounded.items() if k != "attempts"})


VALUES_CONFIG = {
    "vocabMap": {"area": ["sitting room", "kitchen", "客厅"], "amount": ["twenty five", "a few"],
                 "share": ["百分之五十"], "timer": ["一个半小时", "一会儿"]},
    "intentMap": {"set": {"slots": [{"tag": t} for t in ("area", "amount", "share", "timer")],
                          "regexRules": ["set (<area>|<amount>|<share>|<timer>)"]}},
    "values": {"area": {"sitting room": "living room", "客厅": "living room"}},
    "valueKinds": {"amount": "number", "share": "percent", "timer": "duration"},
}


DATES_CONFIG = {
    "vocabMap": {"day": ["2027-03-03", "tomorrow", "明天", "next week"],
                 "at": ["7 pm", "早上七点", "half past seven", "five minutes"],
                 "when": ["2027-01-05T19:00:00+08:00", "明天晚上七点", "tonight"]},
    "intentMap": {"remind": {"slots": [{"tag": t} for t in ("day", "at", "when")],
                             "regexRules": ["remind me (<day>|<at>|<when>)"]}},
    "valueKinds": {"day": "date", "at": "time", "when": "datetime"},
}


class DateTimeCanonicalTest(unittest.TestCase):
    """Dates and times resolved against the host's clock and time zone."""

    def test_dates_and_times_resolve_to_iso_8601(self):
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
        cases = [("2027-03-03", "2027-03-03"), ("tomorrow", tomorrow), ("明天", tomorrow),
                 ("next week", None), ("7 pm", "19:00:00"), ("早上七点", "07:00:00"),
                 ("half past seven", "19:30:00"), ("five minutes", None),
                 ("2027-01-05T19:00:00+08:00", "2027-01-05T19:00:00+08:00"),
                 ("tonight", None)]
        with lumen_nlu.Engine.from_json(json.dumps(DATES_CONFIG)) as engine:
            for text, canonical in cases:
                with self.subTest(text=text):
                    (slot,) = engine.parse("remind me " + text).slots
                    self.assertEqual(slot.canonical, canonical)
            # A date and time from the host's clock carries the host's offset.
            (slot,) = engine.parse("remind me 明天晚上七点").slots
            self.assertEqual(slot.key, "when")
            self.assertTrue(slot.canonical.startswith(tomorrow + "T19:00:00"), slot.canonical)
            offset = datetime.datetime.fromisoformat(slot.canonical).utcoffset()
            local = datetime.datetime.fromisoformat(tomorrow + "T19:00:00").astimezone()
            self.assertEqual(offset, local.utcoffset())


class ContextNowTest(unittest.TestCase):
    """A fixed now through parse(context=...): each rule, both languages."""

    NOW = {"now": "2027-01-04T09:30:00+08:00"}  # a Monday
    # kind's tag, text, canonical value (None: nothing)
    CASES = [("day", "friday", "2027-01-08"), ("day", "下周三", "2027-01-13"),
             ("day", "last friday", "2027-01-01"), ("day", "january 1st", "2028-01-01"),
             ("day", "今晚", "2027-01-04"), ("day", "this weekend", None),
             ("at", "at 7", "19:00:00"), ("at", "晚上八点", "20:00:00"),
             ("at", "12 am", "00:00:00"),
             ("when", "at 8 am", "2027-01-05T08:00:00+08:00"),
             ("when", "明天晚上十二点", "2027-01-06T00:00:00+08:00"),
             ("when", "in 20 minutes", "2027-01-04T09:50:00+08:00"),
             ("when", "一个半小时后", "2027-01-04T11:00:00+08:00"),
             ("when", "tomorrow at 7 pm", "2027-01-05T19:00:00+08:00"),
             ("when", "tonight", None), ("when", "明天", None)]

    def engine(self):
        vocab = {"day": [], "at": [], "when": []}
        for tag, text, _ in self.CASES:
            vocab[tag].append(text)
        return lumen_nlu.Engine.from_json(json.dumps({
            "vocabMap": vocab,
            "intentMap": {"i": {"slots": [{"tag": t} for t in vocab],
                                "regexRules": ["(D <day>|T <at>|W <when>)"]}},
            "valueKinds": {"day": "date", "at": "time", "when": "datetime"}}))

    def test_the_context_now_resolves_each_rule(self):
        prefix = {"day": "D ", "at": "T ", "when": "W "}
        with self.engine() as engine:
            for tag, text, canonical in self.CASES:
                with self.subTest(text=text):
                    (slot,) = engine.parse(prefix[tag] + text, context=self.NOW).slots
                    self.assertEqual((slot.key, slot.canonical), (tag, canonical))
            # Positional too; None is no context.
            (slot,) = engine.parse("D friday", self.NOW).slots
            self.assertEqual(slot.canonical, "2027-01-08")
            self.assertEqual(engine.parse("D friday", context=None).slots[0].value, "friday")

    def test_a_context_that_is_not_a_dict_of_strings_or_a_bad_now_raises(self):
        with self.engine() as engine:
            for context in (["now"], {"now": 1}, {"now": "2027-01-04T09:30:00"}):
                with self.subTest(context=context):
                    with self.assertRaises(lumen_nlu.BadArgumentError):
                        engine.parse("D friday", context=context)
            with self.assertRaises(TypeError):
                engine.parse("D friday", nowhere={})


class FuzzyTest(unittest.TestCase):
    """The option fuzzy: a slot's edits, in the record, its dict and its JSON."""

    CONFIG = {"options": {"fuzzy": {"maxEdits": 1}},
              "vocabMap": {"area": ["kitchen"], "device": ["light"]},
              "intentMap": {"on": {"slots": [{"tag": "area"}, {"tag": "device"}],
                                   "regexRules": ["turn on the <area> <device>"]}}}

    def test_slots_carry_their_edits(self):
        with lumen_nlu.Engine.from_json(json.dumps(self.CONFIG)) as engine:
            result = engine.parse("turn on the kitchn light", alternatives=2)
            area, device = result.slots
            self.assertEqual((area.value, area.canonical, area.edits), ("kitchn", "kitchen", 1))
            self.assertEqual((device.value, device.canonical, device.edits), ("light", None, 0))
            self.assertEqual(area.as_dict()["edits"], 1)
            self.assertNotIn("edits", device.as_dict())
            self.assertEqual(json.loads(result.to_json())["slots"][0]["edits"], 1)
            self.assertEqual(result.alternatives[0].slots[0].edits, 1)
            self.assertEqual(engine.explain("turn on the kitchn light")["answer"],
                             engine.parse("turn on the kitchn light").as_dict())
        self.assertEqual(pickle.loads(pickle.dumps(area)), area)
        self.assertNotEqual(lumen_nlu.Slot("area", "kitchn", 12, 6, "kitchen", 1),
                            lumen_nlu.Slot("area", "kitchn", 12, 6, "kitchen"))


class CanonicalTest(unittest.TestCase):
    """Each slot's canonical value, read through the ctypes struct."""

    # text said, its key, its canonical value (None: nothing resolved)
    CASES = [("sitting room", "area", "living room"), ("客厅", "area", "living room"),
             ("kitchen", "area", None), ("twenty five", "amount", "25"),
             ("a few", "amount", None), ("百分之五十", "share", "50"),
             ("一个半小时", "timer", "PT1H30M"), ("一会儿", "timer", None)]

    def test_slots_carry_their_canonical_values(self):
        plain = {k: v for k, v in VALUES_CONFIG.items() if k not in ("values", "valueKinds")}
        with lumen_nlu.Engine.from_json(json.dumps(VALUES_CONFIG)) as engine, \
                lumen_nlu.Engine.from_json(json.dumps(plain)) as without:
            for text, key, canonical in self.CASES:
                with self.subTest(text=text):
                    query = "set " + text
                    (slot,) = engine.parse(query).slots
                    # The fields after canonical are read from their places.
                    self.assertEqual((slot.key, slot.value, slot.canonical, slot.start,
                                      slot.length), (key, text, canonical, 4, len(text)))
                    self.assertEqual(engine.explain(query)["answer"],
                                     engine.parse(query).as_dict())
                    (plain_slot,) = without.parse(query).slots
                    self.assertIsNone(plain_slot.canonical)
                    self.assertNotIn("canonical", plain_slot.as_dict())

    def test_canonical_in_the_slots_dict_and_repr_only_when_resolved(self):
        with lumen_nlu.Engine.from_json(json.dumps(VALUES_CONFIG)) as engine:
            (resolved,) = engine.parse("set twenty five").slots
            (unresolved,) = engine.parse("set a few").slots
        self.assertEqual(resolved.as_dict(), {"key": "amount", "value": "twenty five",
                                              "start": 4, "length": 11, "canonical": "25"})
        self.assertEqual(repr(resolved),
                         "Slot(key='amount', value='twenty five', start=4, length=11, "
                         "canonical='25')")
        self.assertEqual(repr(unresolved), "Slot(key='amount', value='a few', start=4, length=5)")
        self.assertNotEqual(resolved, lumen_nlu.Slot("amount", "twenty five", 4, 11))
        self.assertEqual(resolved, lumen_nlu.Slot("amount", "twenty five", 4, 11, "25"))

    @unittest.skipUnless(os.environ.get("LUMEN_NLU"), "the tool is not built")
    def test_answers_as_the_tool(self):
        queries = ["set " + text for text, _, _ in self.CASES]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "values.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(VALUES_CONFIG, f)
            expected = cli_answers(path, queries)
            with lumen_nlu.Engine.from_file(path) as engine:
                self.assertEqual([engine.parse(q).as_dict() for q in queries], expected)


class ErrorsTest(unittest.TestCase):
    def test_configuration_texts(self):
        for text in ("", "not json", "[]", "42", b"\xff", b'{"vocabMap": {"a": ["\xff"]}}'):
            with self.subTest(text=text):
                with self.assertRaises(lumen_nlu.Error) as caught:
                    lumen_nlu.Engine.from_json(text)
                self.assertIsInstance(caught.exception, (lumen_nlu.ConfigError,
                                                         lumen_nlu.InvalidUtf8Error))
                self.assertTrue(caught.exception.message)
        for text in (b"\xff", b'{"vocabMap": {"a": ["\xff"]}}', b'{"version": "\xff"}'):
            with self.assertRaises(lumen_nlu.InvalidUtf8Error):
                lumen_nlu.Engine.from_json(text)
        for text in ("", "not json", "[]"):
            with self.assertRaises(lumen_nlu.ConfigError) as caught:
                lumen_nlu.Engine.from_json(text)
            self.assertEqual(caught.exception.status, lumen_nlu.Status.BAD_CONFIG)
        with lumen_nlu.Engine.from_json("{}") as empty:
            self.assertEqual(empty.version, 0)
            self.assertEqual(empty.parse("play imagine").intent, "unknown")

    def test_files(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaises(lumen_nlu.FileError) as caught:
                lumen_nlu.Engine.from_file(os.path.join(folder, "missing.json"))
            self.assertIsInstance(caught.exception, OSError)
            with self.assertRaises(lumen_nlu.FileError):
                lumen_nlu.Engine.from_file(folder)
            broken = os.path.join(folder, "broken.json")
            with open(broken, "w") as out:
                out.write("[1, 2")
            with self.assertRaises(lumen_nlu.ConfigError):
                lumen_nlu.Engine.from_file(broken)
        with self.assertRaises(lumen_nlu.InvalidUtf8Error):
            lumen_nlu.Engine.from_file(b"/tmp/\xff.json")
        with self.assertRaises(lumen_nlu.BadArgumentError):
            lumen_nlu.Engine.from_file(MUSIC + "\0.txt")

    def test_strict_refuses_what_check_calls_an_error(self):
        rule_error = json.dumps({"vocabMap": {"city": ["paris"]}, "intentMap": {"w": {
            "slots": [{"name": "city", "tag": "city"}],
            "regexRules": ["weather in <city>", "bad (<city>"]}}})
        # Without strict the engine builds and answers from the good rule.
        with lumen_nlu.Engine.from_json(rule_error) as lenient:
            self.assertEqual(lenient.parse("weather in paris").intent, "w")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "config.json")
            with open(path, "w") as out:
                out.write(rule_error)
            for build in (lambda: lumen_nlu.Engine.from_json(rule_error, strict=True),
                          lambda: lumen_nlu.Engine.from_file(path, strict=True)):
                with self.assertRaises(lumen_nlu.ConfigError) as caught:
                    build()
                self.assertEqual([(f.kind, f.line) for f in caught.exception.findings],
                                 [("rule", 1)])
                self.assertIn("1 error(s)", caught.exception.message)
                self.assertIn("error [rule]: intent \"w\", rule \"bad (<city>\"",
                              caught.exception.message)
            with self.assertRaises(lumen_nlu.FileError):
                lumen_nlu.Engine.from_file(os.path.join(folder, "missing.json"), strict=True)
        # Warnings and infos do not refuse; a clean configuration builds.
        with lumen_nlu.Engine.from_file(MUSIC, strict=True) as strict:
            self.assertEqual(strict.parse("play imagine").intent, "play_song")

    def test_arguments(self):
        for bad in (None, 42, ["{}"]):
            with self.assertRaises(lumen_nlu.BadArgumentError):
                lumen_nlu.Engine.from_json(bad)
            with self.assertRaises(TypeError):
                lumen_nlu.Engine.from_file(bad)
        with self.assertRaises(TypeError):
            lumen_nlu.Engine()
        with self.assertRaises(lumen_nlu.BadArgumentError):
            lumen_nlu.Engine.from_json("{}", log="not callable")
        engine = lumen_nlu.Engine.from_file(MUSIC)
        with self.assertRaises(lumen_nlu.BadArgumentError):
            engine.parse(None)
        with self.assertRaises(lumen_nlu.InvalidUtf8Error) as caught:
            engine.explain("play \udc80")
        self.assertIsInstance(caught.exception, ValueError)
        engine.close()
        engine.close()
        with self.assertRaises(lumen_nlu.BadArgumentError):
            engine.parse("play imagine")
        self.assertEqual(engine.version, 3)


class LogTest(unittest.TestCase):
    def test_lines_reach_the_callback(self):
        lines = []
        with lumen_nlu.Engine.from_file(MUSIC, log=lambda stream, text: lines.append(
                (stream, text))) as engine:
            built = len(lines)
            self.assertIn((lumen_nlu.LogStream.STDOUT, "NluEngine: start tagger init"),
                          lines[:built])
            engine.parse("play yesterday by the beatles")
        self.assertEqual(lines[built:], [
            (lumen_nlu.LogStream.STDOUT, "result :play_song"),
            (lumen_nlu.LogStream.STDOUT, "slotkey:action, slotvalue:play"),
            (lumen_nlu.LogStream.STDOUT, "slotkey:song, slotvalue:yesterday"),
            (lumen_nlu.LogStream.STDOUT, "slotkey:artist, slotvalue:the beatles"),
        ])

    def test_exception_in_callback_is_raised_by_the_call(self):
        calls = []

        def log(stream, text):
            calls.append(text)
            if text == "result :play_song":
                raise RuntimeError("log failed")

        with lumen_nlu.Engine.from_file(MUSIC, log=log) as engine:
            with self.assertRaisesRegex(RuntimeError, "log failed"):
                engine.parse("play imagine")
            # The exception stopped nothing: the other lines came, and the
            # next call is clean once the callback behaves.
            self.assertIn("slotkey:song, slotvalue:imagine", calls)
            self.assertEqual(engine.parse("set the volume to 30%").intent, "set_volume")


QUIET_SCRIPT = textwrap.dedent("""
    import threading
    import lumen_nlu
    music = lumen_nlu.Engine.from_file(sys.argv[1])
    weather = lumen_nlu.Engine.from_file(sys.argv[2])
    logged = lumen_nlu.Engine.from_file(sys.argv[1], log=lambda stream, text: None)
    def run():
        for _ in range(20):
            music.parse("play yesterday by the beatles")
            weather.parse("明天上海的气温怎么样")
            logged.parse("play imagine")
            music.parse(b"\\xff")
            music.explain("put on something by queen")
    threads = [threading.Thread(target=run) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for text in ("", "not json", "[]"):
        try:
            lumen_nlu.Engine.from_json(text)
        except lumen_nlu.ConfigError:
            pass
    try:
        lumen_nlu.Engine.from_file(sys.argv[1] + ".missing")
    except lumen_nlu.FileError:
        pass
    del music
    weather.close()
""")


def intent_json(rules, slots=("a",)):
    return json.dumps({"slots": [{"name": s, "tag": s} for s in slots], "regexRules": rules})


def rules_config(intents, slots=("a",)):
    """A configuration of vocabulary "a" and intents of the given rules."""
    return '{"vocabMap": {"a": ["x"]}, "intentMap": {%s}}' % ", ".join(
        "%s: %s" % (json.dumps(key), intent_json(rules, slots)) for key, rules in intents.items())


def words_config(words):
    return '{"vocabMap": {"a": [%s]}, "intentMap": {"i": %s}}' % (
        ", ".join('"%s"' % w for w in words), intent_json(["<a>"]))


class CheckTest(unittest.TestCase):
    def test_findings_are_those_the_tool_prints(self):
        problems = os.path.join(os.environ["LUMEN_SOURCE_DIR"], "tests", "cli", "data",
                                "problems.json")
        with open(problems, "rb") as f:
            findings = lumen_nlu.check(f.read())
        self.assertEqual(sum(f.is_error for f in findings), 6)
        self.assertEqual([f.offset for f in findings], sorted(f.offset for f in findings))
        if "LUMEN_NLU" not in os.environ:
            return
        run = subprocess.run([os.environ["LUMEN_NLU"], "check", "--json", problems],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual([(f.severity.name.lower(), f.kind, f.line, f.column, f.message)
                          for f in findings],
                         [(f["severity"], f["kind"], f["line"], f["column"], f["message"])
                          for f in json.loads(run.stdout)["findings"]])

    def test_what_is_wrong_with_the_text_is_a_finding(self):
        cases = [
            # The column counts characters, the offset bytes.
            ('{"vocabMap":\n {"城市": []}}', (lumen_nlu.Severity.WARNING, "word", 25, 2, 9)),
            (b'{"vocabMap": {"city": ["caf\xe9"]}}',
             (lumen_nlu.Severity.ERROR, "utf8", 23, 1, 24)),
            ("", (lumen_nlu.Severity.ERROR, "json", 0, 1, 1)),
            (b"[1, 2", (lumen_nlu.Severity.ERROR, "json", 5, 1, 6)),
            (b"{}\0{", (lumen_nlu.Severity.WARNING, "text", 2, 1, 3)),
        ]
        for text, first in cases:
            with self.subTest(text=text):
                (finding,) = lumen_nlu.check(text)
                self.assertEqual((finding.severity, finding.kind, finding.offset, finding.line,
                                  finding.column), first)
                self.assertTrue(finding.message)
        with open(MUSIC, encoding="utf-8") as f:
            (finding,) = lumen_nlu.check(f.read())
        # Its volume slot is named "level", keyed "volume": an info only.
        self.assertEqual((finding.severity, finding.kind, finding.is_error),
                         (lumen_nlu.Severity.INFO, "unused", False))

    def test_hints(self):
        """Forms the engine takes otherwise than they seem, each with what
        to write: the findings of each configuration, in order, as
        (severity, kind, a piece of the message)."""
        E, W, I = lumen_nlu.Severity.ERROR, lumen_nlu.Severity.WARNING, lumen_nlu.Severity.INFO
        rule_error = (E, "rule", "does not compile"[:0])  # the compile error, any wording
        cases = [
            # The same rule in two intents: the key that sorts first answers,
            # wherever it stands; once per intent, rules repeated within one
            # intent, broken rules and a replaced intent key aside.
            (rules_config({"zeta": ["<a> x", "<a> x"], "alpha": ["<a> x"]}),
             [(W, "duplicate", 'intent "zeta" holds rule "<a> x", as intent "alpha" does: a '
                               'query it matches for both goes to "alpha"')]),
            (rules_config({"b": ["<a> x"], "c": ["<a> x"], "a": ["<a> x"]}),
             [(W, "duplicate", 'intent "b" holds rule "<a> x", as intent "a"'),
              (W, "duplicate", 'intent "c" holds rule "<a> x", as intent "a"')]),
            (rules_config({"i": ["<a> <b>"], "j": ["<a> <b>"]}, slots=["a"]),
             [(E, "rule", "placeholder <b>"), (E, "rule", "placeholder <b>")]),
            ('{"vocabMap": {"a": ["x"]}, "intentMap": {"j": %s, "i": %s, "j": %s}}'
             % (intent_json(["<a> x"]), intent_json(["<a> x"]), intent_json(["<a> y"])),
             [(W, "member", 'intent "j" appears again')]),
            (rules_config({"i": ["<a>"], "j": ["<a>."]}), []),
            # Words: whitespace around them, spellings that differ in case
            # only (said once per spelling, an exact repeat is the same word).
            (words_config([" play", "stop ", "\u3000pause", "go on"]),
             [(W, "word", 'word " play" of vocabulary "a" has leading whitespace'),
              (W, "word", 'word "stop " of vocabulary "a" has trailing whitespace'),
              (W, "word", "leading whitespace")]),
            (words_config(["Play", "play", "PLAY", "play", "Café", "café"]),
             [(I, "case", 'words "Play" and "play" of vocabulary "a" differ only in case: '
                          "the tagger matches case-sensitively"),
              (I, "case", 'words "Play" and "PLAY"'), (I, "case", 'words "Café" and "café"')]),
            # Placeholders in braces; intervals stay what they are.
            (rules_config({"i": ["{a} x"]}),
             [rule_error, (W, "placeholder", '"{a}" is no placeholder')]),
            (rules_config({"i": ["<a> \\{a}"]}),
             [(W, "placeholder", '"\\{a}" matches the braces themselves, not a tag: write <a>')]),
            (rules_config({"i": ["${a} x"]}),
             [rule_error, (W, "rule", '"${...}" is never expanded in rules (variables serve '
                                      "regular-expression vocabulary patterns only); for the "
                                      "slot tag, write <a>")]),
            (rules_config({"i": ["<a>x{2}", "<a>x{1,3}", "<a>[{]a}"]}), []),
            # Escapes and groups of other dialects.
            (rules_config({"i": ["<a>\\d+"]}),
             [rule_error, (W, "syntax", '"\\d" is no character class in a rule (the rule does '
                                        "not compile): write [[:digit:]]")]),
            (rules_config({"i": ["<a> \\S"]}), [rule_error, (W, "syntax", "write [^[:space:]]")]),
            (rules_config({"i": ["<a>[\\w-]"]}),
             [(W, "syntax", '"\\w" in a bracket is the two characters "\\" and "w", not a '
                            "class: write [:alnum:]_ in its place")]),
            (rules_config({"i": ["<a>[^\\D]"]}), [(W, "syntax", "write [^[:digit:]] as a bracket")]),
            (rules_config({"i": ["(?i)<a>"]}),
             [rule_error, (W, "syntax", '"(?i)": rules have no inline flags (the rule does not '
                                        'compile): remove it and set "options": '
                                        '{"caseInsensitive": true}')]),
            (rules_config({"i": ["(?:<a>)"]}), [rule_error, (W, "syntax", "write a plain group")]),
            (rules_config({"i": ["<a>[[:digit:][.backslash.]d]\\.", "<a>[\\]d", "(<a>)?"]}),
             []),
            # Misspelt slot tags and placeholders, with the name meant when
            # one is close (test_no_guess_when_no_name_is_close: none else).
            ('{"vocabMap": {"city": ["x"], "country": ["y"]}, "intentMap": {"i": '
             '{"slots": [{"tag": "citty"}, {"tag": "country"}], "regexRules": ["<citty> <contry>"]}}}',
             [(W, "slot", 'takes tag "citty", which no vocabulary or regular-expression '
                          'vocabulary provides: it is never filled; did you mean "city"?'),
              (E, "rule", 'placeholder <contry> is no slot tag of the intent, so no tagged '
                          'query holds it; did you mean <country>?')]),
            # Misspelt members, with the member meant when one is close.
            ('{"vocabmap": {}, "variableEntries": [], "vocab": {}, "intentMap": {"i": '
             '{"slot": [], "rules": [], "blacklist": [], "regexRule": [], "colour": 1, '
             '"slots": [{"tags": "a"}], "regexRules": ["<a>"]}}, "vocabMap": {"a": ["x"]}}',
             [(W, "member", '"vocabmap" in the top level: the reader ignores it; did you mean '
                            '"vocabMap"?'),
              (W, "member", 'did you mean "variableEntrys"?'),
              (W, "member", 'unknown member "vocab" in the top level: the reader ignores it'),
              (W, "member", 'did you mean "slots"?'), (W, "member", 'did you mean "regexRules"?'),
              (W, "member", 'did you mean "blackList"?'),
              (W, "member", 'did you mean "regexRules"?'),
              (W, "member", 'unknown member "colour" in intent "i": the reader ignores it'),
              (W, "type", 'has no string "tag"'), (W, "member", 'did you mean "tag"?'),
              (E, "rule", "placeholder <a>")]),
            # The matching options: booleans of three names; "$schema" is
            # for editors.
            ('{"$schema": "s.json", "options": {"caseInsensitve": true, "trimPunctuation": 1, '
             '"collapseWhitespace": false}}',
             [(W, "member", 'unknown member "caseInsensitve" in "options": the reader ignores it; '
                            'did you mean "caseInsensitive"?'),
              (W, "type", 'option "trimPunctuation" is a number, not a boolean: the option '
                          "stays off")]),
            ('{"options": ["caseInsensitive"]}',
             [(W, "type", '"options" is an array, not an object: every matching option stays '
                          "off")]),
            # What the engine carries but never consults: once for the whole
            # configuration, at the first black list that holds an entry and
            # the first slot named otherwise than its tag.
            ('{"vocabMap": {"a": ["x"], "b": ["y"]}, "intentMap": {"i": {"blackList": [], '
             '"slots": [{"name": "a", "tag": "a"}, {"name": "first", "tag": "b"}], '
             '"regexRules": ["<a> <b>"]}, "j": {"blackList": ["no"], "slots": [{"name": '
             '"second", "tag": "a"}, {"tag": "b"}], "regexRules": ["<b> <a>"]}, "k": '
             '{"blackList": ["no"], "slots": [{"name": "a", "tag": "a"}], "regexRules": ["<a>"]}}}',
             [(I, "unused", 'slot 1 of intent "i" is named "first" but takes tag "b" (2 slot(s) '
                            "have a name other than their tag): slot names have no effect"),
              (I, "unused", 'intent "j" has a black list (2 intent(s) have one): the engine '
                            "carries black lists but never consults them")]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                found = lumen_nlu.check(text)
                self.assertEqual([(f.severity, f.kind) for f in found],
                                 [(severity, kind) for severity, kind, _ in expected],
                                 [f.message for f in found])
                for finding, (_, _, piece) in zip(found, expected):
                    self.assertIn(piece, finding.message)

    def test_no_guess_when_no_name_is_close(self):
        found = lumen_nlu.check('{"vocabMap": {"city": ["x"]}, "intentMap": {"i": '
                                '{"slots": [{"tag": "date"}], "regexRules": ["<date> <when>"]}}}')
        self.assertEqual([f.kind for f in found], ["slot", "rule"])
        self.assertTrue(found[0].message.endswith("it is never filled"), found[0].message)
        self.assertTrue(found[1].message.endswith("so no tagged query holds it"), found[1].message)

    def test_arguments(self):
        for bad in (None, 42):
            with self.assertRaises(lumen_nlu.BadArgumentError):
                lumen_nlu.check(bad)
        with self.assertRaises(lumen_nlu.InvalidUtf8Error):
            lumen_nlu.check('{"a": "\udc80"}')


class QuietTest(unittest.TestCase):
    def test_nothing_on_the_standard_streams(self):
        done = subprocess.run([sys.executable, "-c", "import sys\n" + QUIET_SCRIPT, MUSIC, WEATHER],
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, b"")


if __name__ == "__main__":
    unittest.main()
