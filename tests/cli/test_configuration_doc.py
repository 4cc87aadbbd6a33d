"""docs/configuration.md: every ```console block is run from the source
folder, each "$ lumen-nlu ..." line with the built tool, and must print
exactly the lines under it; and the claims the page makes without a
console block (the stored copy answers instead of a newer --config file,
until the tool is kept from it) hold."""
import contextlib
import json
import os
import re
import shlex
import sqlite3
import subprocess
import unittest

from clitest import EXAMPLES, OK, TOOL, ToolTestCase
from test_update import STORED_KEY

SOURCE = os.path.dirname(os.path.abspath(EXAMPLES))
DOC = os.path.join(SOURCE, "docs", "configuration.md")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)
LIGHTS = os.path.join(EXAMPLES, "lights_en.json")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def console_examples():
    """(command words, expected output, exit status) for every $ line of the
    page; a last output line "[exit N]" gives a status other than 0."""
    with open(DOC, encoding="utf-8") as doc:
        blocks = [text for language, text in FENCE.findall(doc.read()) if language == "console"]
    examples = []
    for block in blocks:
        for chunk in re.split(r"^\$ ", block, flags=re.M)[1:]:
            command, _, output = chunk.partition("\n")
            status = re.search(r"^\[exit (\d+)\]\n\Z", output, flags=re.M)
            if status:
                output = output[:status.start()]
            examples.append((shlex.split(command), output, int(status.group(1)) if status else 0))
    return examples


class ConfigurationDocTest(ToolTestCase):
    def test_console_examples_print_what_the_page_shows(self):
        examples = console_examples()
        self.assertGreaterEqual(len(examples), 6)
        for words, expected, status in examples:
            with self.subTest(command=" ".join(words)):
                self.assertEqual(words[0], "lumen-nlu")
                done = subprocess.run([TOOL, *words[1:]], cwd=SOURCE, capture_output=True,
                                      env=self.env(), timeout=60)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout.decode("utf-8"), expected)

    def test_the_page_shows_both_example_configurations_whole(self):
        # The JSON blocks are the example files in a shorter layout.
        with open(DOC, encoding="utf-8") as doc:
            shown = [json.loads(text) for language, text in FENCE.findall(doc.read())
                     if language == "json"]
        for name in ("lights_en.json", "home_zh.json"):
            with self.subTest(name):
                self.assertIn(load(os.path.join(EXAMPLES, name)), shown)

    def test_a_stored_copy_answers_instead_of_a_newer_file(self):
        state = self.path("state.db")
        stored = load(LIGHTS)
        stored["version"] = 4
        del stored["intentMap"]["dim_lights"]
        with contextlib.closing(sqlite3.connect(state)) as db, db:
            db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)")
            db.execute("INSERT INTO kv VALUES (?, ?)", (STORED_KEY, json.dumps(stored).encode()))
        newer = load(LIGHTS)
        newer["version"] = 9
        newer_file = self.write("newer.json", json.dumps(newer))
        query = "dim the lamp to 40%"

        run = self.run_tool("parse", "--config", newer_file, "--state", state, query)
        self.assertExit(run, OK)
        self.assertIn("use remote config. version=4", run.err)
        self.assertIn("answering from the stored copy in %s (version 4), not from --config %s "
                      "(version 9)" % (state, newer_file), run.err)
        self.assertEqual(run.json_lines()[0]["intent"], "unknown")
        # The ways around it that the page names.
        for args in (["--no-services"], ["--state", self.path("other.db")]):
            with self.subTest(args=args):
                run = self.run_tool("-q", "parse", *args, "--config", newer_file, query)
                self.assertExit(run, OK)
                (answer,) = run.json_lines()
                self.assertEqual((answer["intent"], answer["version"]), ("dim_lights", 9))
        # state clear removes the copy: the file answers.
        self.assertExit(self.run_tool("state", "clear", "--state", state), OK)
        run = self.run_tool("-q", "parse", "--config", newer_file, "--state", state, query)
        self.assertEqual(run.json_lines()[0]["version"], 9)
        # explain reads the file as given.
        run = self.run_tool("-q", "explain", "--json", "--config", newer_file, query)
        self.assertExit(run, OK)
        self.assertIn('"intent":"dim_lights"', run.out.replace(" ", ""))


if __name__ == "__main__":
    unittest.main()
