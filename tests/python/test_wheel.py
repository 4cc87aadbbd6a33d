"""The package as pip builds and installs it: a wheel built offline from a
copy of python/ against the build tree's library (LUMEN_NLU_PREFIX), which
the wheel must not hold, installed into a fresh venv of this interpreter
that sees nothing of the build tree, where it parses as the build tree's
package does.

Environment (tests/python/CMakeLists.txt): LUMEN_SOURCE_DIR,
LUMEN_BUILD_DIR, LUMEN_EXAMPLES and PYTHONPATH with the build tree's
package."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import lumen_nlu

SOURCE = os.environ["LUMEN_SOURCE_DIR"]
MUSIC = os.path.join(os.environ["LUMEN_EXAMPLES"], "music_en.json")
QUERIES = ["play yesterday by the beatles", "set the volume to 30%", "put on something by queen"]


class WheelTest(unittest.TestCase):
    def test_wheel_installs_offline_into_a_fresh_venv_and_parses(self):
        work = tempfile.mkdtemp(prefix="lumen-wheel-")
        self.addCleanup(shutil.rmtree, work)
        shutil.copytree(os.path.join(SOURCE, "python"), os.path.join(work, "python"),
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        environment["LUMEN_NLU_PREFIX"] = os.environ["LUMEN_BUILD_DIR"]
        environment["PIP_NO_INDEX"] = "1"
        environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                        "-q", "-w", os.path.join(work, "dist"), os.path.join(work, "python")],
                       check=True, cwd=work, env=environment)
        (wheel,) = glob.glob(os.path.join(work, "dist", "lumen_nlu-*.whl"))
        names = zipfile.ZipFile(wheel).namelist()
        self.assertIn("lumen_nlu/py.typed", names)
        self.assertIn("lumen_nlu/_core.pyi", names)
        self.assertTrue(any(n.startswith("lumen_nlu/_core.") and n.endswith(".so") for n in names))
        self.assertFalse([n for n in names if "liblumen_nlu" in n], "the wheel holds the library")

        venv = os.path.join(work, "venv")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                        venv], check=True)
        python = os.path.join(venv, "bin", "python")
        subprocess.run([python, "-m", "pip", "install", "-q", wheel], check=True, cwd=work,
                       env=environment)
        program = ("import json, sys, lumen_nlu\n"
                   "engine = lumen_nlu.Engine.from_file(sys.argv[1])\n"
                   "print(lumen_nlu.__file__)\n"
                   "for query in sys.argv[2:]: print(engine.parse(query).to_json())\n")
        out = subprocess.run([python, "-c", program, MUSIC, *QUERIES], check=True, cwd=work,
                             env=environment, capture_output=True, text=True).stdout.splitlines()
        self.assertTrue(out[0].startswith(venv), out[0])
        with lumen_nlu.Engine.from_file(MUSIC) as engine:
            self.assertEqual(out[1:], [engine.parse(q).to_json() for q in QUERIES])


if __name__ == "__main__":
    unittest.main()
