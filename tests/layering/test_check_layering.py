"""The layering check on small trees of its own: what it must refuse."""
import io
import os
import tempfile
import unittest

import check_layering

DOC = """# Notes

## Allowed include edges

```text
# comment
src/b -> src/a (A.h)
src/b -> include
tools/t/sub -> src/a
```
"""


class CheckLayeringTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name
        self.write("docs/architecture.md", DOC)
        self.write("include/cp/Host.h", "#include <string>\n")
        self.write("src/a/A.h", "// A\n")
        self.write("src/a/B.h", "// B\n")
        self.write("src/b/X.cpp", '#include "a/A.h"\n#include <vector>\n#include "cp/Host.h"\n')
        self.write("tools/t/sub/Y.cpp", '#include "a/B.h"\n')
        self.write("tools/t/other/Z.h", "// Z\n")

    def tearDown(self):
        self._dir.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def faults(self):
        out = io.StringIO()
        count = check_layering.check(self.root, out)
        return count, [line for line in out.getvalue().splitlines()
                       if not line.startswith("note:")]

    def test_allowed_edges_pass(self):
        self.assertEqual(self.faults(), (0, []))

    def test_edge_not_listed(self):
        self.write("src/a/A.h", '#include "b/X.cpp"\n')
        count, lines = self.faults()
        self.assertEqual(count, 1)
        self.assertIn("src/a/A.h:1:", lines[0])
        self.assertIn("edge src/a -> src/b is not allowed", lines[0])

    def test_header_outside_the_edge_list(self):
        self.write("src/b/X.cpp", '#include "a/A.h"\n#include "a/B.h"\n')
        count, lines = self.faults()
        self.assertEqual(count, 1)
        self.assertIn("src/b/X.cpp:2:", lines[0])
        self.assertIn("allowed only for A.h, not B.h", lines[0])

    def test_tool_folders_resolve_from_the_tool(self):
        self.write("tools/t/sub/Y.cpp", '  #  include "other/Z.h"\n')
        count, lines = self.faults()
        self.assertEqual(count, 1)
        self.assertIn("edge tools/t/sub -> tools/t/other is not allowed", lines[0])

    def test_include_of_no_file(self):
        self.write("src/b/X.cpp", '#include "a/Gone.h"\n')
        count, lines = self.faults()
        self.assertEqual(count, 1)
        self.assertIn("names no file", lines[0])

    def test_unreadable_edge_list(self):
        self.write("docs/architecture.md", DOC.replace("src/b -> include", "src/b => include"))
        with self.assertRaises(check_layering.EdgeListError):
            check_layering.check(self.root, io.StringIO())
        self.write("docs/architecture.md", DOC.replace("src/b -> include", "src/c -> include"))
        with self.assertRaisesRegex(check_layering.EdgeListError, "no folder src/c"):
            check_layering.check(self.root, io.StringIO())


if __name__ == "__main__":
    unittest.main()
