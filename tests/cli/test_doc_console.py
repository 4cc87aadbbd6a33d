"""The ```console blocks of README.md and docs/*.md run and print what the
pages show (docs/configuration.md's are run by test_configuration_doc).

CONTRIBUTING.md ("Console blocks in the docs") describes the form: each
"$ " line is a shell command, run from a folder that holds the source's
examples/, data/, tests/, schema/ and docs/, with `lumen-nlu` and
`build/bin/lumen-nlu` the built tool; the lines under it are its standard
output. In an expected line "[...]" stands for any text (timings and
other figures that vary); a line "..." for any number of lines; a last
line "[exit N]" for an exit status other than 0. A block whose first line
is "# not run: WHY" (a server, the network) is shown and not run."""
import glob
import json
import os
import re
import subprocess
import tempfile
import unittest

from clitest import EXAMPLES, TOOL, ToolTestCase

SOURCE = os.path.dirname(os.path.abspath(EXAMPLES))
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)
# Run by test_configuration_doc, with the page's other claims.
ELSEWHERE = {"configuration.md"}


def pages():
    found = [os.path.join(SOURCE, "README.md")]
    docs = os.path.join(SOURCE, "docs")
    found += [os.path.join(docs, name) for name in sorted(os.listdir(docs))
              if name.endswith(".md") and name not in ELSEWHERE]
    return found


def console_examples(path):
    """(command, expected lines, exit status) for every $ line of the
    page's console blocks that are run."""
    with open(path, encoding="utf-8") as page:
        blocks = [text for language, text in FENCE.findall(page.read()) if language == "console"]
    examples = []
    for block in blocks:
        if block.startswith("# not run:"):
            continue
        for chunk in re.split(r"^\$ ", block, flags=re.M)[1:]:
            command, _, output = chunk.partition("\n")
            status = re.search(r"^\[exit (\d+)\]\n*\Z", output, flags=re.M)
            if status:
                output = output[:status.start()]
            lines = output.splitlines()
            while lines and not lines[-1]:  # blank lines between commands
                lines.pop()
            examples.append((command, lines, int(status.group(1)) if status else 0))
    return examples


def line_pattern(expected):
    return re.compile("".join(".*" if piece == "[...]" else re.escape(piece)
                              for piece in re.split(r"(\[\.\.\.\])", expected)) + r"\Z")


def matches(expected, actual):
    """Whether the lines actual are the lines expected, with its masks."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and bool(line_pattern(expected[0]).match(actual[0])) and \
        matches(expected[1:], actual[1:])


class DocConsoleTest(ToolTestCase):
    def test_matching_with_masks(self):
        cases = [
            (["a [...] c"], ["a 12 ms c"], True),
            (["a [...] c"], ["a 12 ms d"], False),
            (["x", "...", "z"], ["x", "1", "2", "z"], True),
            (["x", "...", "z"], ["x", "z"], True),
            (["x", "...", "z"], ["x", "y"], False),
            (["x"], ["x", "y"], False),
            (["a.b"], ["aXb"], False),
        ]
        for expected, actual, result in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(matches(expected, actual), result)

    def test_console_blocks_print_what_the_pages_show(self):
        with tempfile.TemporaryDirectory(prefix="lumen-doc-") as work:
            bin_dir = os.path.join(work, "bin")
            run_dir = os.path.join(work, "run")
            os.makedirs(bin_dir)
            os.makedirs(run_dir)
            os.symlink(TOOL, os.path.join(bin_dir, "lumen-nlu"))
            for name in ("examples", "data", "tests", "schema", "docs"):
                os.symlink(os.path.join(SOURCE, name), os.path.join(run_dir, name))
            env = self.env(PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                           LUMEN_NLU_PROGRESS_DELAY_MS="600000")
            total = 0
            for page in pages():
                for command, expected, status in console_examples(page):
                    total += 1
                    with self.subTest(page=os.path.basename(page), command=command):
                        done = subprocess.run(
                            ["sh", "-c", command.replace("build/bin/lumen-nlu", "lumen-nlu")],
                            cwd=run_dir, capture_output=True, env=env, timeout=120)
                        actual = done.stdout.decode("utf-8", "replace").splitlines()
                        while actual and not actual[-1]:
                            actual.pop()
                        self.assertEqual(done.returncode, status,
                                         done.stderr.decode("utf-8", "replace"))
                        self.assertTrue(matches(expected, actual),
                                        "expected:\n%s\ngot:\n%s" % ("\n".join(expected),
                                                                    "\n".join(actual)))
            self.assertGreater(total, 10)


class ReadmeTest(ToolTestCase):
    def read(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            return f.read()

    def test_the_first_configuration_is_the_example_file_whole(self):
        shown = [json.loads(text) for language, text in FENCE.findall(self.read())
                 if language == "json"]
        with open(os.path.join(EXAMPLES, "coffee_en.json"), encoding="utf-8") as f:
            self.assertEqual(shown, [json.load(f)])

    def test_every_page_of_docs_is_linked(self):
        linked = set(re.findall(r"\]\((docs/[\w.-]+\.md)\)", self.read()))
        pages = {os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md"))}
        self.assertEqual(pages - linked, set())
        self.assertEqual(linked - pages, set())


class ExampleTestSetsTest(ToolTestCase):
    def test_eval_runs_on_every_example_test_set(self):
        sets = sorted(glob.glob(os.path.join(EXAMPLES, "*.test.jsonl")))
        self.assertGreaterEqual(len(sets), 3)
        for tests in sets:
            config = tests.replace(".test.jsonl", ".json")
            with self.subTest(config=os.path.basename(config)):
                run = self.run_tool("eval", "--json", "--config", config, "--tests", tests)
                self.assertExit(run, 0)
                with open(tests, encoding="utf-8") as f:
                    cases = sum(1 for line in f if line.strip())
                self.assertEqual(json.loads(run.out)["queries"], cases)


if __name__ == "__main__":
    unittest.main()
