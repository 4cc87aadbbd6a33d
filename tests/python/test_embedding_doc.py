"""The examples of docs/embedding.md: every ```c, ```cpp and ```python block
is a complete program, compiled against the build tree (C99 and C++20,
-pedantic, warnings as errors) or run with the build tree's package; each
runs with the examples folder as its argument and must print exactly the
```text block that follows it in the document, with nothing on standard
error but its log lines.

Environment (tests/python/CMakeLists.txt): LUMEN_SOURCE_DIR, LUMEN_EXAMPLES,
LUMEN_LIBRARY_DIR, LUMEN_CC, LUMEN_CXX, and PYTHONPATH with the package."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["LUMEN_SOURCE_DIR"]
DOC = os.path.join(SOURCE, "docs", "embedding.md")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)
LANGUAGES = ("c", "cpp", "python")


def examples():
    """(language, program, expected output) for each program in the doc."""
    with open(DOC, encoding="utf-8") as doc:
        blocks = FENCE.findall(doc.read())
    found = []
    for index, (language, text) in enumerate(blocks):
        if language in LANGUAGES:
            following = blocks[index + 1] if index + 1 < len(blocks) else ("", "")
            found.append((language, text, following[1] if following[0] == "text" else None))
        elif language != "text":
            raise AssertionError("docs/embedding.md: a ```%s block no test runs" % language)
    return found


class EmbeddingDocTest(unittest.TestCase):
    def test_every_language_has_an_example(self):
        self.assertEqual(sorted({language for language, _, _ in examples()}), sorted(LANGUAGES))

    def test_examples_print_what_the_doc_shows(self):
        library_dir = os.environ["LUMEN_LIBRARY_DIR"]
        include = os.path.join(SOURCE, "include")
        compilers = {
            "c": [os.environ["LUMEN_CC"], "-std=c99"],
            "cpp": [os.environ["LUMEN_CXX"], "-std=c++20", "-pthread"],
        }
        with tempfile.TemporaryDirectory() as folder:
            for number, (language, program, expected) in enumerate(examples()):
                with self.subTest(example=number, language=language):
                    self.assertIsNotNone(expected, "no ```text block after the program")
                    source = os.path.join(folder, "example%d.%s" % (number, language))
                    with open(source, "w", encoding="utf-8") as out:
                        out.write(program)
                    if language == "python":
                        command = [sys.executable, source]
                    else:
                        binary = source + ".bin"
                        subprocess.run(compilers[language] + [
                            "-pedantic", "-Wall", "-Wextra", "-Werror", "-I", include, source,
                            "-o", binary, "-L", library_dir, "-llumen_nlu",
                            "-Wl,-rpath," + library_dir], check=True)
                        command = [binary]
                    done = subprocess.run(command + [os.environ["LUMEN_EXAMPLES"]],
                                          capture_output=True, timeout=60)
                    errors = done.stderr.decode("utf-8", "replace")
                    self.assertEqual(done.returncode, 0, errors)
                    self.assertEqual(done.stdout.decode("utf-8"), expected)
                    # Standard error holds only what the log callbacks route
                    # there, each line with its engine's prefix.
                    for line in errors.splitlines():
                        self.assertRegex(line, r"^(music_en|weather_zh)(\.json)?( \(error\))?: ")


if __name__ == "__main__":
    unittest.main()
