"""schema/lumen-nlu-config.schema.json: every configuration the project
ships validates against it; the members the engine silently passes over
(misspelt names, values of another type) are refused by it, while the
engine builds and answers from such a configuration without a word; and a
$schema member changes no answer.

Uses jsonschema (Debian's python3-jsonschema, see scripts/setup)."""
import glob
import json
import os
import unittest

import jsonschema

from clitest import DATA, EXAMPLES, MUSIC, OK, ToolTestCase

SOURCE = os.path.dirname(os.path.abspath(EXAMPLES))
SCHEMA = os.path.join(SOURCE, "schema", "lumen-nlu-config.schema.json")
TESTS = os.path.join(SOURCE, "tests")

# Configurations under tests/ that are broken on purpose (not JSON, not
# UTF-8, or the linter's catalogue of problems).
BROKEN_ON_PURPOSE = {"problems.json", "bom.json", "empty.json", "hints.json",
                     "values_problems.json"}


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def validator():
    schema = load(SCHEMA)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def shipped_configurations():
    paths = glob.glob(os.path.join(EXAMPLES, "*.json"))
    paths += glob.glob(os.path.join(DATA, "*.config.json"))
    paths += [p for p in glob.glob(os.path.join(TESTS, "**", "*.json"), recursive=True)
              if os.path.basename(p) not in BROKEN_ON_PURPOSE]
    return sorted(paths)


def mutated(change):
    """examples/music_en.json with change(config) applied."""
    config = load(MUSIC)
    change(config)
    return config


def rename(mapping, old, new):
    mapping[new] = mapping.pop(old)


def intent(config, key="play_song"):
    return config["intentMap"][key]


# (what is wrong, the change, where the schema reports it). The engine
# passes over each of these without a message.
MISTAKES = [
    ("variableEntries for variableEntrys",
     lambda c: rename(c, "variableEntrys", "variableEntries"), []),
    ("vocabularies for vocabMap", lambda c: rename(c, "vocabMap", "vocabularies"), []),
    ("regexVocab for regexVocabMap", lambda c: rename(c, "regexVocabMap", "regexVocab"), []),
    ("intents for intentMap", lambda c: rename(c, "intentMap", "intents"), []),
    ("Version for version", lambda c: rename(c, "version", "Version"), []),
    ("version as a string", lambda c: c.update(version="3"), ["version"]),
    ("version with a fraction", lambda c: c.update(version=3.5), ["version"]),
    ("version past 64 bits", lambda c: c.update(version=2 ** 63), ["version"]),
    ("variable entry with name for key",
     lambda c: rename(c["variableEntrys"][0], "key", "name"), ["variableEntrys", 0]),
    ("variable entry that is a string",
     lambda c: c["variableEntrys"].insert(0, "digit=[0-9]"), ["variableEntrys", 0]),
    ("variable of empty value",
     lambda c: c["variableEntrys"][0].update(value=""), ["variableEntrys", 0, "value"]),
    ("vocabulary as one string",
     lambda c: c["vocabMap"].update(song="imagine"), ["vocabMap", "song"]),
    ("word that is a number", lambda c: c["vocabMap"]["song"].append(1969),
     ["vocabMap", "song", 5]),
    ("empty word", lambda c: c["vocabMap"]["song"].append(""), ["vocabMap", "song", 5]),
    ("pattern vocabulary as an object",
     lambda c: c["regexVocabMap"].update(volume={"pattern": "[0-9]+%"}),
     ["regexVocabMap", "volume"]),
    ("intent as an array", lambda c: c["intentMap"].update(play_song=[]),
     ["intentMap", "play_song"]),
    ("rules for regexRules", lambda c: rename(intent(c), "regexRules", "rules"),
     ["intentMap", "play_song"]),
    ("regexRule for regexRules", lambda c: rename(intent(c), "regexRules", "regexRule"),
     ["intentMap", "play_song"]),
    ("blacklist for blackList", lambda c: intent(c).update(blacklist=["stop"]),
     ["intentMap", "play_song"]),
    ("rules as one string", lambda c: intent(c).update(regexRules="<song>"),
     ["intentMap", "play_song", "regexRules"]),
    ("slot with vocab for tag", lambda c: rename(intent(c)["slots"][0], "tag", "vocab"),
     ["intentMap", "play_song", "slots", 0]),
    ("slot as a string", lambda c: intent(c)["slots"].append("song"),
     ["intentMap", "play_song", "slots", 3]),
    ("slots as an object", lambda c: intent(c).update(slots={"song": "song"}),
     ["intentMap", "play_song", "slots"]),
    ("an option misspelt", lambda c: c.update(options={"trimPunctuations": True}), ["options"]),
    ("an option as a string", lambda c: c.update(options={"collapseWhitespace": "true"}),
     ["options", "collapseWhitespace"]),
    ("an option as a number", lambda c: c.update(options={"caseInsensitive": 1}),
     ["options", "caseInsensitive"]),
    ("options as a list", lambda c: c.update(options=["trimPunctuation"]), ["options"]),
    ("value for values", lambda c: c.update(value={"song": {"imagine": "Imagine"}}), []),
    ("valueKind for valueKinds", lambda c: c.update(valueKind={"volume": "percent"}), []),
    ("values as a list", lambda c: c.update(values=[{"song": {"imagine": "Imagine"}}]),
     ["values"]),
    ("a vocabulary's values as a list", lambda c: c.update(values={"song": ["imagine"]}),
     ["values", "song"]),
    ("a canonical value that is a number", lambda c: c.update(values={"volume": {"half": 50}}),
     ["values", "volume", "half"]),
    ("a kind misspelt", lambda c: c.update(valueKinds={"volume": "percentage"}),
     ["valueKinds", "volume"]),
    ("a kind in capitals", lambda c: c.update(valueKinds={"volume": "Number"}),
     ["valueKinds", "volume"]),
    ("a kind as a list", lambda c: c.update(valueKinds={"volume": ["percent"]}),
     ["valueKinds", "volume"]),
    ("sentence for sentences",
     lambda c: intent(c).update(templates=[{"sentence": ["play"]}]),
     ["intentMap", "play_song", "templates", 0]),
    ("sentences as one string",
     lambda c: intent(c).update(templates=[{"sentences": "play"}]),
     ["intentMap", "play_song", "templates", 0, "sentences"]),
    ("a context test that is a boolean",
     lambda c: intent(c).update(templates=[{"sentences": ["play"],
                                            "requiresContext": {"room": True}}]),
     ["intentMap", "play_song", "templates", 0, "requiresContext", "room"]),
    ("a list value that is a number", lambda c: c.update(lists={"n": {"values": [1]}}),
     ["lists", "n", "values", 0]),
    ("a list value without in", lambda c: c.update(lists={"n": {"values": [{"out": "x"}]}}),
     ["lists", "n", "values", 0]),
    ("a range bound as a string", lambda c: c.update(lists={"n": {"range": {"from": "0"}}}),
     ["lists", "n", "range", "from"]),
    ("fractions misspelt", lambda c: c.update(lists={"n": {"range": {"fractions": "half"}}}),
     ["lists", "n", "range", "fractions"]),
    ("wildcard as a string", lambda c: c.update(lists={"n": {"wildcard": "yes"}}),
     ["lists", "n", "wildcard"]),
]


class ConfigSchemaTest(ToolTestCase):
    def test_every_shipped_configuration_is_valid(self):
        check = validator()
        paths = shipped_configurations()
        # The examples, the three data sets and the valid test files.
        self.assertGreaterEqual(len(paths), 5, paths)
        for path in paths:
            with self.subTest(config=os.path.relpath(path, SOURCE)):
                errors = [e.message for e in check.iter_errors(load(path))]
                self.assertEqual(errors, [])

    def test_the_options_are_valid(self):
        check = validator()
        for options in [{}, {"trimPunctuation": True},
                        {"caseInsensitive": False, "trimPunctuation": True,
                         "collapseWhitespace": True}]:
            with self.subTest(options=options):
                errors = [e.message for e in check.iter_errors(mutated(
                    lambda c, o=options: c.update(options=o)))]
                self.assertEqual(errors, [])

    def test_values_and_value_kinds_are_valid(self):
        check = validator()
        for members in [{"values": {}, "valueKinds": {}},
                        {"values": {"song": {"imagine": "Imagine", "yesterday": "Yesterday"},
                                    "volume": {"half": "50", "full": "100"}}},
                        {"valueKinds": {"volume": "percent", "song": "number",
                                        "artist": "duration"}}]:
            with self.subTest(members=members):
                errors = [e.message for e in check.iter_errors(mutated(
                    lambda c, m=members: c.update(m)))]
                self.assertEqual(errors, [])

    def test_template_members_are_valid(self):
        # Every shape the template reader takes: lists of values (strings,
        # or in/out/context with a number out), ranges, wildcards; groups
        # with constant slots and each form of context test.
        check = validator()
        templates = {
            "lists": {"area": {"values": ["kitchen", {"in": "(lounge|den)", "out": 7,
                                                      "context": {"floor": "1", "n": 2}}]},
                      "level": {"range": {"from": 0, "to": 1.5, "step": 0.5, "multiplier": 10,
                                          "fractions": "halves", "type": "percentage"}},
                      "item": {"wildcard": True}},
            "expansionRules": {"the": "the|a"}, "skipWords": ["please"],
            "intentMap": {"on": {"templates": [{
                "sentences": ["<the> {area} {level}", "add {item}"], "slots": {"d": "x", "n": 1},
                "requiresContext": {"a": "x", "b": ["y", 2], "c": {"slot": True}, "e": 3},
                "excludesContext": {"f": "z"}, "expansionRules": {"x": "y"},
                "lists": {"own": {"values": ["v"]}}, "ignoreWhitespace": True,
                "response": "ok"}]}}}
        self.assertEqual([e.message for e in check.iter_errors(templates)], [])

    def test_mistakes_are_refused_where_they_are(self):
        check = validator()
        for what, change, where in MISTAKES:
            with self.subTest(what):
                errors = list(check.iter_errors(mutated(change)))
                self.assertTrue(errors, "the schema accepts it")
                self.assertIn(where, [list(e.absolute_path) for e in errors],
                              [(list(e.absolute_path), e.message) for e in errors])

    def test_the_engine_passes_over_the_same_mistakes(self):
        # Why the schema matters: the engine builds from each of them and
        # answers, with no message about the member.
        for what, change, _ in MISTAKES:
            with self.subTest(what):
                config = self.write("mistake.json", json.dumps(mutated(change)))
                run = self.run_tool("-q", "parse", "--no-services", "--config", config,
                                    "play imagine")
                self.assertExit(run, OK)
                self.assertEqual(run.err, "")
                self.assertEqual(len(run.json_lines()), 1)

    def test_a_schema_member_changes_no_answer(self):
        config = load(MUSIC)
        self.assertTrue(validator().is_valid(config))
        with_schema = dict(config)
        with_schema["$schema"] = "../schema/lumen-nlu-config.schema.json"
        self.assertTrue(validator().is_valid(with_schema))
        marked = self.write("music_en.json", json.dumps(with_schema))
        queries = ["play yesterday by the beatles", "put on something by queen",
                   "set the volume to 30%", "play some music"]
        plain = self.run_tool("-q", "parse", "--no-services", "--config", MUSIC, *queries)
        self.assertExit(plain, OK)
        answered = self.run_tool("-q", "parse", "--no-services", "--config", marked, *queries)
        self.assertExit(answered, OK)
        self.assertEqual(answered.out, plain.out)
        self.assertEqual(len(answered.json_lines()), len(queries))


if __name__ == "__main__":
    unittest.main()
