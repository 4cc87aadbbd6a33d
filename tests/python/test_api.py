"""The compiled module's API as a Python host uses it: parse_many and threads,
every refusal in one table, the builder, the installed engine, pickling, and
Result.to_json() against the lines of `lumen-nlu parse` on every bundled
data set.

Environment (tests/python/CMakeLists.txt): PYTHONPATH with the build tree's
package, LUMEN_SOURCE_DIR, LUMEN_EXAMPLES, LUMEN_LIBRARY_DIR, LUMEN_CXX and,
when the tool is built, LUMEN_NLU."""

import concurrent.futures
import errno
import glob
import json
import os
import pickle
import subprocess
import sys
import tempfile
import threading
import unittest

import lumen_nlu

SOURCE = os.environ["LUMEN_SOURCE_DIR"]
EXAMPLES = os.environ["LUMEN_EXAMPLES"]
MUSIC = os.path.join(EXAMPLES, "music_en.json")
HA_EN = os.path.join(SOURCE, "data", "ha_en.config.json")


def test_queries(name):
    with open(os.path.join(SOURCE, "data", name + ".test.jsonl"), encoding="utf-8") as f:
        return [json.loads(line)["query"] for line in f if line.strip()]


class ParseManyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.engine = lumen_nlu.Engine.from_file(HA_EN)
        cls.queries = test_queries("ha_en")
        cls.expected = [cls.engine.parse(q) for q in cls.queries]

    @classmethod
    def tearDownClass(cls):
        cls.engine.close()

    def test_answers_in_order_from_any_iterable(self):
        self.assertEqual(self.engine.parse_many(self.queries), self.expected)
        self.assertEqual(self.engine.parse_many(q for q in self.queries[:50]), self.expected[:50])
        self.assertEqual(self.engine.parse_many(tuple(self.queries[:3])), self.expected[:3])
        self.assertEqual(self.engine.parse_many([]), [])
        # bytes as parse takes them; bytes that are not UTF-8 are answered.
        (good, bad) = self.engine.parse_many([self.queries[0].encode(), b"\xff"])
        self.assertEqual(good, self.expected[0])
        self.assertEqual((bad.error_code, bad.query), (-1, "\ufffd"))

    def test_threads_share_one_engine_with_parse_and_parse_many(self):
        batches = [self.queries[i:i + 64] for i in range(0, len(self.queries), 64)]

        def batched(index):
            return index, self.engine.parse_many(batches[index])

        def single(index):
            return index, [self.engine.parse(q) for q in batches[index]]

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            work = [pool.submit(f, i) for i in range(len(batches)) for f in (batched, single)]
            for future in work:
                index, answers = future.result()
                self.assertEqual(answers, self.expected[index * 64:(index + 1) * 64])

    def test_close_while_other_threads_parse(self):
        engine = lumen_nlu.Engine.from_file(HA_EN)
        started = threading.Barrier(5)
        outcomes = []

        def work():
            started.wait()
            try:
                for _ in range(20):
                    outcomes.append(engine.parse_many(self.queries[:64]) == self.expected[:64])
            except lumen_nlu.BadArgumentError as exc:
                outcomes.append(str(exc))

        threads = [threading.Thread(target=work) for _ in range(4)]
        for thread in threads:
            thread.start()
        started.wait()
        engine.close()
        for thread in threads:
            thread.join()
        # Every batch that ran answered in full; the rest were refused.
        self.assertTrue(outcomes)
        self.assertTrue(all(o is True or o == "the engine is closed" for o in outcomes), outcomes)
        self.assertTrue(engine.closed)


class RefusalsTest(unittest.TestCase):
    def test_every_refusal(self):
        engine = lumen_nlu.Engine.from_file(MUSIC)
        self.addCleanup(engine.close)
        closed = lumen_nlu.Engine.from_json("{}")
        closed.close()
        E = lumen_nlu
        # call, exception, also an instance of, status, words of its message
        cases = [
            (lambda: engine.parse("play\0imagine"), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "the query holds a null character"),
            (lambda: engine.parse(b"play\0"), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "null character"),
            (lambda: engine.explain("a\0"), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "null character"),
            (lambda: engine.parse_many(["play", "x\0"]), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "query 1 holds a null character"),
            (lambda: engine.parse_many(["play", "\ud800"]), E.InvalidUtf8Error, ValueError,
             E.Status.INVALID_UTF8, "query 1 is not UTF-8"),
            (lambda: engine.parse_many(["play", "play", 7]), E.BadArgumentError, TypeError,
             E.Status.BAD_ARGUMENT, "query 2 must be str or bytes, not int"),
            (lambda: engine.parse_many(7), TypeError, TypeError, None, "iterable"),
            (lambda: engine.parse("a", contxt={}), TypeError, TypeError, None, "contxt"),
            (lambda: closed.parse_many(["a"]), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "the engine is closed"),
            (lambda: engine.explain("a", limit=0), E.BadArgumentError, ValueError,
             E.Status.BAD_ARGUMENT, "limit"),
            (lambda: E.Engine.installed(), E.NoEngineError, E.Error, E.Status.NO_ENGINE,
             "no engine is installed"),
            (lambda: E.Engine.from_json({"version": object()}), E.BadArgumentError, TypeError,
             E.Status.BAD_ARGUMENT, "cannot be written as JSON"),
            (lambda: E.config_version("[]"), E.ConfigError, ValueError, E.Status.BAD_CONFIG,
             ""),
            (lambda: E.config_version(None), E.BadArgumentError, TypeError,
             E.Status.BAD_ARGUMENT, "must be str or bytes"),
            (lambda: E.ConfigBuilder().add_word("city", b"paris"), E.BadArgumentError,
             TypeError, E.Status.BAD_ARGUMENT, "the word must be str, not bytes"),
            (lambda: E.ConfigBuilder().add_rule("w", "\udc80"), E.InvalidUtf8Error, ValueError,
             E.Status.INVALID_UTF8, "the rule is not UTF-8"),
            (lambda: E.ConfigBuilder().build(log=3), E.BadArgumentError, TypeError,
             E.Status.BAD_ARGUMENT, "log must be callable"),
        ]
        for call, kind, also, status, words in cases:
            with self.subTest(expected=kind.__name__, words=words):
                with self.assertRaises(kind) as caught:
                    call()
                self.assertIsInstance(caught.exception, also)
                if status is not None:
                    self.assertEqual(caught.exception.status, status)
                self.assertIn(words, str(caught.exception))

    def test_file_errors_carry_errno_and_filename(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing.json")
            for path, code in ((missing, errno.ENOENT), (folder, errno.EISDIR),
                               (os.fsencode(missing), errno.ENOENT)):
                with self.subTest(path=path):
                    with self.assertRaises(lumen_nlu.FileError) as caught:
                        lumen_nlu.Engine.from_file(path)
                    exc = caught.exception
                    self.assertEqual((exc.errno, exc.filename), (code, path))
                    self.assertEqual(exc.strerror, os.strerror(code))
                    self.assertEqual(exc.status, lumen_nlu.Status.IO)
                    self.assertEqual(str(exc), exc.message)
                    if code == errno.ENOENT:
                        self.assertIsInstance(exc, FileNotFoundError.__mro__[1])  # OSError


class BuilderTest(unittest.TestCase):
    def test_builder_answers_as_the_same_json_and_stays_usable(self):
        builder = lumen_nlu.ConfigBuilder()
        self.assertIs(builder.add_word("city", "paris"), builder)
        (builder.add_word("city", "new york").add_variable("half", "(am|pm)")
         .add_pattern("time", "[0-9]+ ?${half}").add_intent("weather", "weather_query")
         .add_slot("weather", "city", "city").add_slot("weather", "time", "time")
         .add_rule("weather", "weather in <city>( (at|around) <time>)?"))
        as_json = {"vocabMap": {"city": ["paris", "new york"]},
                   "regexVocabMap": {"time": ["[0-9]+ ?${half}"]},
                   "variableEntrys": [{"key": "half", "value": "(am|pm)"}],
                   "intentMap": {"weather": {"name": "weather_query",
                                             "slots": [{"name": "city", "tag": "city"},
                                                       {"name": "time", "tag": "time"}],
                                             "regexRules": [
                                                 "weather in <city>( (at|around) <time>)?"]}}}
        queries = ["weather in paris", "weather in new york around 5 pm", "weather in rome"]
        with builder.build() as built, lumen_nlu.Engine.from_json(as_json) as read:
            self.assertEqual(built.version, 0)
            self.assertEqual(built.parse_many(queries), read.parse_many(queries))
            self.assertEqual([(s.key, s.value) for s in built.parse(queries[1]).slots],
                             [("city", "new york"), ("time", "5 pm")])
        builder.add_word("city", "rome")
        lines = []
        with builder.build(log=lambda stream, text: lines.append(stream)) as again:
            self.assertEqual(again.parse("weather in rome").intent, "weather")
        self.assertTrue(all(isinstance(s, lumen_nlu.LogStream) for s in lines))


class InstalledTest(unittest.TestCase):
    @unittest.skipUnless(os.environ.get("LUMEN_CXX"), "no C++ compiler named")
    def test_installed_is_the_engine_the_exports_installed(self):
        # A host library that installs through InitEngin, loaded into a
        # fresh interpreter next to the package: the package must see that
        # engine, so both must share liblumen_nlu.
        library_dir = os.environ["LUMEN_LIBRARY_DIR"]
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "host.cpp")
            shim = os.path.join(folder, "libhost.so")
            with open(source, "w") as out:
                out.write('#include "CorvelLumenNlu.h"\n'
                          'extern "C" __attribute__((visibility("default"))) '
                          'void install(const char* path) { InitEngin(path); }\n')
            subprocess.run([os.environ["LUMEN_CXX"], "-std=c++20", "-shared", "-fPIC",
                            "-I", os.path.join(SOURCE, "include"), source, "-o", shim,
                            "-L", library_dir, "-lCorvelLumenNlu",
                            "-Wl,-rpath," + library_dir], check=True)
            # The answers go to a file: the exports' own lines (and their
            # update thread's) share standard output.
            answers = os.path.join(folder, "answers.txt")
            program = (
                "import ctypes, sys, lumen_nlu\n"
                "out = open(sys.argv[3], 'w')\n"
                "try:\n    lumen_nlu.Engine.installed()\n"
                "except lumen_nlu.NoEngineError as e:\n    print(e.status.name, file=out)\n"
                "ctypes.CDLL(sys.argv[1]).install(sys.argv[2].encode())\n"
                "with lumen_nlu.Engine.installed() as engine:\n"
                "    print(engine.version, engine.parse('play imagine').intent, file=out)\n")
            subprocess.run([sys.executable, "-c", program, shim, MUSIC, answers], check=True,
                           capture_output=True)
            with open(answers) as f:
                self.assertEqual(f.read(), "NO_ENGINE\n3 play_song\n")


class PickleTest(unittest.TestCase):
    def test_results_and_slots_round_trip(self):
        config = {"vocabMap": {"n": ["twenty five"]}, "valueKinds": {"n": "number"},
                  "intentMap": {"set": {"slots": [{"tag": "n"}], "regexRules": ["set <n>"]}}}
        with lumen_nlu.Engine.from_json(config) as engine:
            answers = engine.parse_many(["set twenty five", "nothing", b"\xff"])
        for answer in answers + [answers[0].slots[0]]:
            for protocol in (0, pickle.HIGHEST_PROTOCOL):
                with self.subTest(answer=answer, protocol=protocol):
                    again = pickle.loads(pickle.dumps(answer, protocol))
                    self.assertEqual(again, answer)
                    self.assertEqual(hash(again), hash(answer))
                    self.assertEqual(again.as_dict(), answer.as_dict())
        self.assertEqual(answers[0].slots[0].canonical, "25")
        self.assertEqual(pickle.loads(pickle.dumps(answers[2])).to_json(), answers[2].to_json())
        with self.assertRaises(TypeError):
            pickle.dumps(lumen_nlu.Engine.from_json("{}"))


@unittest.skipUnless(os.environ.get("LUMEN_NLU"), "the tool is not built")
class ToJsonTest(unittest.TestCase):
    """to_json() is the bytes of the `lumen-nlu parse` line, as_dict() its
    json.loads, for every query of every bundled data set, and for queries
    the engine fails and texts that need escaping."""

    def check_lines(self, config, queries, raw=None):
        stdin = raw if raw is not None else "\n".join(queries).encode() + b"\n"
        out = subprocess.run([os.environ["LUMEN_NLU"], "-q", "parse", "--no-services",
                              "--config", config], input=stdin, capture_output=True).stdout
        lines = out.decode("utf-8").split("\n")[:-1]
        self.assertEqual(len(lines), len(queries))
        with lumen_nlu.Engine.from_file(config) as engine:
            for query, line, result in zip(queries, lines, engine.parse_many(queries)):
                if result.to_json() != line:
                    self.assertEqual(result.to_json(), line, query)
                self.assertEqual(result.as_dict(), json.loads(line))

    def test_bundled_data_sets(self):
        for path in sorted(glob.glob(os.path.join(SOURCE, "data", "*.test.jsonl"))):
            name = os.path.basename(path)[:-len(".test.jsonl")]
            with self.subTest(data=name):
                self.check_lines(os.path.join(SOURCE, "data", name + ".config.json"),
                                 test_queries(name))

    def test_failures_and_escapes(self):
        queries = [b"play \xff\xfe yesterday", b"\xe2\x82", "play \"help\" \\ \t\x7f\x01",
                   "play 明天 \u2028"]
        raw = b"".join((q if isinstance(q, bytes) else q.encode()) + b"\n" for q in queries)
        self.check_lines(MUSIC, queries, raw)
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            failed = engine.parse(b"play \xff")
        self.assertEqual(json.loads(failed.to_json())["error"], {"code": -1, "stage": "tagger"})


TEMPLATES = {
    "version": 4,
    "lists": {"area": {"values": ["kitchen", {"in": "(lounge|living room)", "out": "living_room"}]}},
    "intentMap": {
        "HassTurnOn": {"templates": [{"sentences": ["turn on [the] {area} lights"],
                                      "slots": {"domain": "light"}, "response": "lights_on"}]},
        "HassTurnOff": {"templates": [{"sentences": ["turn off the lights"],
                                       "requiresContext": {"area": "kitchen"},
                                       "response": "off_here"}]}}}


@unittest.skipUnless(os.environ.get("LUMEN_NLU"), "the tool is not built")
class TemplatesTest(unittest.TestCase):
    """context=, lists= and a template's response and constant slots, as
    `lumen-nlu parse --context --lists` answers them."""

    QUERIES = ["turn on the kitchen lights", "turn on the lounge lights", "turn off the lights",
               "turn on the garage lights"]

    def cli_lines(self, *flags):
        with tempfile.TemporaryDirectory() as folder:
            config = os.path.join(folder, "templates.json")
            with open(config, "w") as out:
                json.dump(TEMPLATES, out)
            lists = os.path.join(folder, "lists.json")
            with open(lists, "w") as out:
                json.dump({"area": {"values": ["garage"]}}, out)
            command = [os.environ["LUMEN_NLU"], "-q", "parse", "--no-services", "--config",
                       config] + [lists if f == "LISTS" else f for f in flags] + self.QUERIES
            return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()

    def test_context_lists_and_responses_as_the_tool(self):
        lists = {"area": {"values": ["garage"]}}
        with lumen_nlu.Engine.from_json(TEMPLATES) as engine, \
                lumen_nlu.Engine.from_json(json.dumps(TEMPLATES), lists=lists) as listed:
            for flags, answer in (
                    ((), lambda q: engine.parse(q)),
                    (("--context", "area=kitchen"),
                     lambda q: engine.parse(q, context={"area": "kitchen"})),
                    (("--lists", "LISTS"), lambda q: listed.parse(q))):
                with self.subTest(flags=flags):
                    lines = self.cli_lines(*flags)
                    self.assertEqual([answer(q).to_json() for q in self.QUERIES], lines)
                    self.assertEqual([answer(q).as_dict() for q in self.QUERIES],
                                     [json.loads(line) for line in lines])
            kitchen = engine.parse_many(self.QUERIES, context='{"area": "kitchen"}')
            self.assertEqual([r.response for r in kitchen],
                             ["lights_on", "lights_on", "off_here", None])
            self.assertEqual(kitchen[0].slots[1].as_dict(), {"key": "domain", "value": "light"})
            self.assertEqual(pickle.loads(pickle.dumps(kitchen[2])), kitchen[2])
            for bad in ({"area": 3}, "[]", 5):
                with self.subTest(context=bad):
                    with self.assertRaises(lumen_nlu.BadArgumentError):
                        engine.parse("turn off the lights", context=bad)
        with self.assertRaises(lumen_nlu.BadArgumentError):
            lumen_nlu.Engine.from_json(TEMPLATES, lists="[1]")

    def test_from_file_takes_lists_as_from_json(self):
        lists = {"area": {"values": ["garage"]}}
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "templates.json")
            with open(path, "w") as out:
                json.dump(TEMPLATES, out)
            with lumen_nlu.Engine.from_file(path, lists=lists) as from_file, \
                    lumen_nlu.Engine.from_json(TEMPLATES, lists=lists) as from_json:
                self.assertEqual([from_file.parse(q) for q in self.QUERIES],
                                 [from_json.parse(q) for q in self.QUERIES])


@unittest.skipUnless(os.environ.get("LUMEN_NLU"), "the tool is not built")
class AlternativesTest(unittest.TestCase):
    """parse(..., alternatives=N) as `lumen-nlu parse --alternatives N`."""

    def test_alternatives_as_the_tool_and_refused_counts(self):
        queries = test_queries("ha_en")[:300] + ["what is the meaning of life"]
        command = [os.environ["LUMEN_NLU"], "-q", "parse", "--no-services", "--config", HA_EN,
                   "--alternatives", "3"]
        lines = subprocess.run(command, input="\n".join(queries), capture_output=True,
                               text=True).stdout.splitlines()
        with lumen_nlu.Engine.from_file(HA_EN) as engine:
            answers = [engine.parse(q, alternatives=3) for q in queries]
            self.assertEqual([a.to_json() for a in answers], lines)
            self.assertEqual([a.as_dict() for a in answers], [json.loads(x) for x in lines])
            for a in answers:
                plain = engine.parse(a.query)
                self.assertEqual(a, plain)
                self.assertEqual(a.score, plain.score)
                self.assertIsNone(plain.alternatives)
                self.assertLessEqual(len(a.alternatives), 3)
                if a.intent == "unknown":
                    self.assertEqual((a.score, a.alternatives), (0, []))
                else:
                    self.assertEqual(a.alternatives[0], a)
                    scores = [x.score for x in a.alternatives]
                    self.assertEqual(scores, sorted(scores, reverse=True))
                    self.assertTrue(all(0 <= x <= 1 for x in scores))
            failed = engine.parse(b"turn \xff", alternatives=2)
            self.assertEqual((failed.error_code, failed.alternatives), (-1, None))
            for bad in (0, 17, "3", True):
                with self.subTest(alternatives=bad):
                    with self.assertRaises(lumen_nlu.BadArgumentError):
                        engine.parse("turn on the lights", alternatives=bad)


if __name__ == "__main__":
    unittest.main()
