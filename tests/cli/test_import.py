"""lumen-nlu import hassil: a small folder of YAML templates with every
construct the importer maps, the constructs it cannot map named with their
counts, the same bytes on every run, the user's own entities, input
errors."""
import json
import os
import shutil

from clitest import CLI_DATA, FAILED, OK, USAGE, ToolTestCase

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
    # 100 sentences from a file of a few kilobytes stop the import.
    def test_aliases_that_repeat_without_end_stop_the_import(self):
        root = self.path("bomb")
        os.makedirs(os.path.join(root, "sentences", "xx"))
        os.makedirs(os.path.join(root, "tests", "xx"))
        with open(os.path.join(root, "tests", "xx", "_fixtures.yaml"), "w") as f:
            f.write("areas: []\n")
        sentences = "[" + ", ".join(["*s"] * 100) + "]"
        blocks = "[" + ", ".join(["*b"] * 30) + "]"
        intents = "".join(f"  I{i}: {{data: *d}}\n" for i in range(1, 100))
        with open(os.path.join(root, "sentences", "xx", "a.yaml"), "w") as f:
            f.write(f"x: [&s \"turn on\", &b {{sentences: {sentences}}}, &d {blocks}]\n"
                    f"intents:\n  I0: {{data: *d}}\n{intents}")
        run = self.run_tool("import", "hassil", root, "--language", "xx")
        self.assertExit(run, USAGE)
        self.assertIn("more than 262144", run.err)
