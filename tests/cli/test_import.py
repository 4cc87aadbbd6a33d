"""lumen-nlu import hassil: a small folder of YAML templates with every
construct the importer maps, the constructs it cannot map named with their
counts, the same bytes on every run, the user's own entities, input
errors."""
import json
import os
import re
import shutil

from clitest import CLI_DATA, DATA, FAILED, OK, USAGE, ToolTestCase

HASSIL = os.path.join(CLI_DATA, "hassil")
EXPECTED = os.path.join(HASSIL, "expected.xx.config.json")

NOT_IMPORTED = [
    'lumen-nlu: import: 1 "metadata" in data blocks not imported',
    'lumen-nlu: import: 1 "words_language" in ranges not imported',
]


class ImportHassilTest(ToolTestCase):
    def import_xx(self, *extra):
        return self.run_tool("import", "hassil", HASSIL, "--language", "xx", *extra)

    # The expected file was checked by hand against the YAML: options from
    # settings, skip words, root and group lists and rules, numbers kept as
    # numbers, context tests of the three forms, constant slots, response
    # kept, required_keywords and responses left out, entities with their
    # aliases and attributes; a name written as a template keeps it and
    # has no "out" (its canonical value is the spelling matched), another
    # name's template characters become spaces.
    # The per-intent subfolder sentences/xx/HassOther/ is not read.
    def test_output_is_the_expected_configuration_and_names_what_it_left_out(self):
        run = self.import_xx()
        self.assertExit(run, FAILED)
        with open(EXPECTED, encoding="utf-8") as f:
            self.assertEqual(run.out, f.read())
        lines = run.err.splitlines()
        self.assertEqual(lines[0], "lumen-nlu: import: 3 files, 2 intents, 3 groups, "
                                   "4 sentences, 7 lists, 6 areas, floors and entities")
        self.assertEqual(lines[1:], NOT_IMPORTED)

    def test_allow_partial_exits_0_and_output_file_holds_the_same_bytes(self):
        target = self.path("out.json")
        run = self.import_xx("--allow-partial", "--output", target)
        self.assertExit(run, OK)
        self.assertEqual(run.out, "")
        self.assertEqual(run.err.splitlines()[1:], NOT_IMPORTED)
        with open(target, encoding="utf-8") as f, open(EXPECTED, encoding="utf-8") as g:
            self.assertEqual(f.read(), g.read())
        self.assertFalse(os.path.exists(target + ".partial"))

    def test_entities_file_replaces_the_fixtures(self):
        self.write("home.yaml", 'areas:\n  - name: "Attic"\n    aliases: ["Loft"]\n'
                                'entities:\n  - name: "Fan"\n    id: "fan.attic"\n'
                                '    area: "Attic"\n    colour: "red"\n')
        run = self.import_xx("--entities", self.path("home.yaml"))
        self.assertExit(run, FAILED)
        lists = json.loads(run.out)["lists"]
        self.assertEqual(lists["area"]["values"], [
            {"in": "Attic", "out": "Attic", "context": {"area": "Attic"}},
            {"in": "Loft", "out": "Attic", "context": {"area": "Attic"}}])
        self.assertEqual(lists["floor"], {"values": []})
        self.assertEqual(lists["name"]["values"], [
            {"in": "Fan", "out": "Fan", "context": {"domain": "fan", "area": "Attic"}}])
        self.assertIn('lumen-nlu: import: 1 "colour" in entities not imported', run.err)

        # Without fixtures the three lists are there, empty, and that is said.
        root = self.path("no-fixtures")
        shutil.copytree(os.path.join(HASSIL, "sentences"), os.path.join(root, "sentences"))
        run = self.run_tool("import", "hassil", root, "--language", "xx")
        self.assertExit(run, FAILED)
        lists = json.loads(run.out)["lists"]
        self.assertEqual([lists[n] for n in ("area", "floor", "name")], [{"values": []}] * 3)
        self.assertIn("entity files (tests/LANG/_fixtures.yaml is missing", run.err)

    def test_input_errors_name_the_file_and_position(self):
        root = self.path("checkout")
        shutil.copytree(HASSIL, root)
        with open(os.path.join(root, "sentences", "xx", "broken.yaml"), "w") as f:
            f.write('intents:\n  A:\n    data:\n      - sentences: ["a"\n')
        cases = [
            (("import", "hassil", root, "--language", "xx"), "broken.yaml:5:1: "),
            (("import", "hassil", root, "--language", "yy"), "sentences/yy: no such folder"),
            (("import", "hassil", self.path("nowhere"), "--language", "xx"), "nowhere"),
            (("import",), "lumen-nlu import --help"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertExit(run, USAGE)
                self.assertEqual(run.out, "")
                self.assertIn(message, run.err)

    # YAML aliases repeat a node without bound: 100 intents of 30 blocks of
    # 100 sentences from a file of a few kilobytes, or 200 intents of 1,000
    # times one text of 200 kB, stop the import.
    def test_aliases_that_repeat_without_end_stop_the_import(self):
        sentences = "[" + ", ".join(["*s"] * 100) + "]"
        blocks = "[" + ", ".join(["*b"] * 30) + "]"
        intents = "".join(f"  I{i}: {{data: *d}}\n" for i in range(1, 100))
        many = (f"x: [&s \"turn on\", &b {{sentences: {sentences}}}, &d {blocks}]\n"
                f"intents:\n  I0: {{data: *d}}\n{intents}")
        long_text = ("x: [&s \"" + "x" * 200000 + "\", &b {sentences: [" +
                     ", ".join(["*s"] * 1000) + "]}]\nintents:\n" +
                     "".join(f"  I{i}: {{data: [*b]}}\n" for i in range(200)))
        for text, message in [(many, "more than 262144"), (long_text, "more than 64 MiB of text")]:
            with self.subTest(message=message):
                root = self.path("bomb")
                shutil.rmtree(root, ignore_errors=True)
                os.makedirs(os.path.join(root, "sentences", "xx"))
                os.makedirs(os.path.join(root, "tests", "xx"))
                with open(os.path.join(root, "tests", "xx", "_fixtures.yaml"), "w") as f:
                    f.write("areas: []\n")
                with open(os.path.join(root, "sentences", "xx", "a.yaml"), "w") as f:
                    f.write(text)
                run = self.run_tool("import", "hassil", root, "--language", "xx")
                self.assertExit(run, USAGE)
                self.assertIn(message, run.err)

ZZ = os.path.join(CLI_DATA, "hassil-zz")


def bundled_checkout(root, *languages):
    """A checkout of the data set from the bundled copies in data/: the
    sentences of data/ha-intents-LANG.sentences and the test YAML (with the
    fixtures) of data/ha-intents-LANG.tests."""
    for language in languages:
        shutil.copytree(os.path.join(DATA, f"ha-intents-{language}.sentences"),
                        os.path.join(root, "sentences", language))
        shutil.copytree(os.path.join(DATA, f"ha-intents-{language}.tests"),
                        os.path.join(root, "tests", language))
    return root


class ImportOtherLanguagesTest(ToolTestCase):
    # The made-up language zz writes what other languages of the data set
    # do and en and zh-cn do not: Cyrillic, Greek, Arabic and Devanagari text
    # with their punctuation, inflected values as templates, a rule name
    # with a space, a block's own rules, {list:slot}, a range with a
    # multiplier, a permutation of 5 parts, nesting 8 deep, numbers and
    # booleans where texts are expected, a number as a list's name, null
    # values, empty data, metadata, test slots given as a list of values, as
    # a number or as an empty list, a null context; a file whose language
    # is "ZZ" is read, one of "en" is not. Its own tests all pass.
    def test_a_language_of_other_scripts_imports_and_passes_its_tests(self):
        config = self.path("zz.json")
        run = self.run_tool("import", "hassil", ZZ, "--language", "zz", "--output", config)
        self.assertExit(run, FAILED)
        self.assertEqual(run.err.splitlines()[1:], [
            'lumen-nlu: import: 1 "data" that is no list not imported',
            'lumen-nlu: import: 1 "metadata" in data blocks not imported',
            'lumen-nlu: import: 1 aliases that are no text not imported',
            'lumen-nlu: import: 1 files of another language (their "language" is not the '
            'folder\'s) not imported',
            'lumen-nlu: import: 1 lists of no known kind (values, range, wildcard) not imported',
        ])
        self.assertNotIn("HassTurnOff", json.load(open(config, encoding="utf-8"))["intentMap"])
        check = self.run_tool("check", "--config", config)
        self.assertIn(" 0 error(s), 0 warning(s)", check.out)
        run = self.run_tool("eval", "--json", "--config", config,
                            "--tests", os.path.join(ZZ, "tests", "zz"))
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual((report["queries"], report["exact_correct"]), (19, 19),
                         report["failures"])

    # The bundled configurations are what the importer writes from the
    # bundled copies of the sentences, byte for byte.
    def test_bundled_sentences_import_to_the_bundled_configurations(self):
        root = bundled_checkout(self.path("checkout"), "en", "zh-cn")
        for language in ("en", "zh-cn"):
            with self.subTest(language=language):
                run = self.run_tool("import", "hassil", root, "--language", language)
                self.assertExit(run, OK)
                with open(os.path.join(DATA, f"ha-intents-{language}.config.json"),
                          encoding="utf-8") as f:
                    self.assertEqual(run.out, f.read())

    # What the engine cannot build is written as it is and named.
    def test_templates_the_engine_refuses_are_named(self):
        root = self.path("refused")
        os.makedirs(os.path.join(root, "sentences", "xx"))
        with open(os.path.join(root, "sentences", "xx", "a.yaml"), "w") as f:
            f.write('intents:\n  A:\n    data:\n      - sentences: ["(a;b;c;d;e;f)", "{x", "ok"]\n')
        run = self.run_tool("import", "hassil", root, "--language", "xx", "--allow-partial")
        self.assertExit(run, OK)
        self.assertIn("lumen-nlu: import: 2 templates and rules the engine leaves out "
                      "(lumen-nlu check names them) not imported", run.err)


# The first line of a file with KEY becomes "KEY: VALUE" and the block it
# held moves to "xKEY", so that each mutation leaves the YAML well formed
# with one value of the wrong type.
MUTATIONS = [
    # (language, file, key, value, the line that names it)
    ("zh-cn", "_common.yaml", "lists", "[1, 2]", '"lists" that are no mapping'),
    ("zh-cn", "_common.yaml", "skip_words", "{a: 1}", '"skip_words" that are no list'),
    ("zh-cn", "_common.yaml", "settings", '"fast"', '"settings" that are no mapping'),
    ("zh-cn", "_common.yaml", "expansion_rules", "[1]", '"expansion_rules" that are no mapping'),
    ("zh-cn", "light_HassTurnOn.yaml", "intents", "[a]", '"intents" that are no mapping'),
    ("en", "_common.yaml", "from", '"low"', 'ranges whose "from" is no number'),
    ("en", "_common.yaml", "values", "~", "lists of no known kind"),
    ("en", "light_HassLightSet.yaml", "data", "{a: 1}", '"data" that is no list'),
    ("en", "light_HassLightSet.yaml", "sentences", "5", "data blocks without a list of sentences"),
    ("en", "light_HassLightSet.yaml", "requires_context", "[light]",
     "context tests that are no mapping"),
    ("en", "light_HassLightSet.yaml", "domain", "{slot: 1, x: 2}", "context tests other than"),
    ("en", "_fixtures.yaml", "entities", "7", '"entities" that are no list'),
    ("en", "_fixtures.yaml", "name", "{a: 1}", "floors without a name"),
    ("en", "_fixtures.yaml", "attributes", "[1]", '"attributes" that are no mapping'),
]


class ImportRobustnessTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.pristine = bundled_checkout(self.path("pristine"), "en", "zh-cn")

    def mutated(self, language, name, change):
        """A copy of the checkout whose file name of language is change(text)."""
        root = self.path("mutated")
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(self.pristine, root)
        folder = "tests" if name == "_fixtures.yaml" else "sentences"
        path = os.path.join(root, folder, language, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(change(text))
        return root

    def assert_no_crash(self, run):
        self.assertIn(run.code, (OK, FAILED, USAGE), run.err)
        self.assertNotIn("terminate", run.err)

    # Each wrong type is named by its kind; the rest imports, builds and
    # answers the language's tests.
    def test_values_of_the_wrong_type_are_named_and_the_rest_imports(self):
        for language, name, key, value, line in MUTATIONS:
            def change(text, key=key, value=value):
                def once(m):
                    indent = m.group(1) + ("  " if m.group(2) else "")
                    return f"{m.group(1)}{m.group(2) or ''}{key}: {value}\n{indent}x{key}:{m.group(4)}"
                pattern = re.compile(rf"^(\s*)(- )?({key}):(.*)$", re.M)
                changed, count = pattern.subn(once, text, count=1)
                self.assertEqual(count, 1, key)
                return changed
            with self.subTest(file=name, key=key, value=value):
                root = self.mutated(language, name, change)
                config = self.path("mutated.json")
                run = self.run_tool("import", "hassil", root, "--language", language,
                                    "--allow-partial", "--output", config)
                self.assertExit(run, OK)
                self.assertTrue(any(line in l and l.endswith(" not imported")
                                    for l in run.err.splitlines()), run.err)
                scored = self.run_tool("eval", "--config", config,
                                       "--tests", os.path.join(root, "tests", language))
                self.assertExit(scored, OK)

    # A file cut anywhere imports what it still says or stops with the
    # file, line and column of the YAML error; the test YAML likewise.
    def test_truncated_files_import_or_stop_with_their_position(self):
        for language, name in [("zh-cn", "_common.yaml"), ("en", "light_HassLightSet.yaml"),
                               ("en", "_fixtures.yaml")]:
            for share in (0.37, 0.5, 0.93):
                with self.subTest(file=name, share=share):
                    root = self.mutated(language, name,
                                        lambda text, s=share: text[:int(len(text) * s)])
                    run = self.run_tool("import", "hassil", root, "--language", language,
                                        "--allow-partial")
                    self.assert_no_crash(run)
                    if run.code == USAGE:
                        self.assertRegex(run.err, re.escape(name) + r":\d+:\d+: ")
                    else:
                        json.loads(run.out)
        tests = os.path.join(self.pristine, "tests", "en", "light_HassTurnOn.yaml")
        with open(tests, encoding="utf-8") as f:
            text = f.read()
        for share in (0.37, 0.93):
            with self.subTest(tests=share):
                with open(tests, "w", encoding="utf-8") as f:
                    f.write(text[:int(len(text) * share)])
                run = self.run_tool("eval", "--config",
                                    os.path.join(DATA, "ha-intents-en.config.json"),
                                    "--tests", tests)
                self.assert_no_crash(run)
