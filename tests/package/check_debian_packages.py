"""Builds the Debian packages of a build folder with CPack and checks them.

    check_debian_packages.py CPACK BUILD_DIR WORK_DIR PACKAGE...

For each package: what `dpkg-deb -c` lists (everything under /usr, the files
it must hold, its licence and changelog under share/doc/<package>), its
exact dependencies on the other packages, no RUNPATH in any binary, and
the systemd unit naming /usr/bin/lumen-nlu. Then lintian over all of them
must report no error (its warnings are printed).
"""

import os
import shutil
import subprocess
import sys
import unittest

CPACK, BUILD_DIR, WORK_DIR = sys.argv[1:4]
PACKAGES = sys.argv[4:]

# The files each package must hold, beside share/doc/<package>/copyright
# and changelog.Debian.gz.
REQUIRED = {
    "liblumen-nlu0": ["usr/lib/liblumen_nlu.so.0"],
    "libcorvellumennlu0": ["usr/lib/libCorvelLumenNlu.so.0"],
    "liblumen-nlu-dev": [
        "usr/include/lumen_nlu.h",
        "usr/include/lumen_nlu.hpp",
        "usr/include/CorvelLumenNlu.h",
        "usr/include/cp/ServiceInterfaces.h",
        "usr/lib/liblumen_nlu.so",
        "usr/lib/libCorvelLumenNlu.so",
        "usr/lib/pkgconfig/lumen_nlu.pc",
        "usr/lib/pkgconfig/CorvelLumenNlu.pc",
        "usr/lib/cmake/CorvelLumenNlu/CorvelLumenNluConfig.cmake",
    ],
    "lumen-nlu": [
        "usr/bin/lumen-nlu",
        "usr/share/man/man1/lumen-nlu.1.gz",
        "usr/share/corvel-lumen-nlu/examples/music_en.json",
        "usr/share/corvel-lumen-nlu/schema/lumen-nlu-config.schema.json",
        "usr/share/corvel-lumen-nlu/systemd/lumen-nlu.service",
        "usr/share/doc/lumen-nlu/README.md",
        "usr/share/doc/lumen-nlu/NOTICE",
        "usr/share/doc/lumen-nlu/changelog.gz",
        "usr/share/doc/lumen-nlu/docs/configuration.md",
    ],
    "python3-lumen-nlu": [
        "usr/lib/python3/dist-packages/lumen_nlu/__init__.py",
        "usr/lib/python3/dist-packages/lumen_nlu/_engine.py",
        "usr/lib/python3/dist-packages/lumen_nlu/_core.pyi",
        "usr/lib/python3/dist-packages/lumen_nlu/py.typed",
    ],
}

# The exact dependencies on the other packages of the set.
SIBLINGS = {
    "liblumen-nlu0": [],
    "libcorvellumennlu0": ["liblumen-nlu0"],
    "liblumen-nlu-dev": ["liblumen-nlu0", "libcorvellumennlu0"],
    "lumen-nlu": ["liblumen-nlu0", "libcorvellumennlu0"],
    "python3-lumen-nlu": ["liblumen-nlu0"],
}


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(
            f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


class DebianPackages(unittest.TestCase):
    debs = {}

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        os.makedirs(WORK_DIR)
        # -B keeps the staging folders and the packages out of the build
        # folder, where `--target package` writes its own.
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
            "-B", WORK_DIR)
        for name in os.listdir(WORK_DIR):
            if name.endswith(".deb"):
                cls.debs[name.split("_")[0]] = os.path.join(WORK_DIR, name)

    def test_every_package_is_built(self):
        self.assertEqual(sorted(self.debs), sorted(PACKAGES))

    def test_contents(self):
        for package, deb in self.debs.items():
            with self.subTest(package=package):
                listed = [line.split()[5].removeprefix("./").rstrip("/")
                          for line in run("dpkg-deb", "-c", deb).splitlines()]
                outside = [path for path in listed if path and not path.startswith("usr")]
                self.assertEqual(outside, [])
                self.assertFalse([p for p in listed if p.startswith("usr/local")])
                doc = f"usr/share/doc/{package}/"
                for path in REQUIRED[package] + [doc + "copyright", doc + "changelog.Debian.gz"]:
                    self.assertIn(path, listed)

    def test_dependencies_between_packages(self):
        version = run("dpkg-deb", "-f", self.debs["liblumen-nlu0"], "Version").strip()
        for package, deb in self.debs.items():
            with self.subTest(package=package):
                depends = [d.strip() for d in run("dpkg-deb", "-f", deb, "Depends").split(",")]
                siblings = [d for d in depends if d.split()[0] in SIBLINGS]
                self.assertEqual(siblings,
                                 [f"{name} (= {version})" for name in SIBLINGS[package]])

    def test_no_runpath_and_unit_names_the_installed_tool(self):
        root = os.path.join(WORK_DIR, "root")
        for deb in self.debs.values():
            run("dpkg-deb", "-x", deb, root)
        binaries = [os.path.join(root, "usr/bin/lumen-nlu")]
        libdir = os.path.join(root, "usr/lib")
        binaries += [os.path.join(libdir, n) for n in os.listdir(libdir) if ".so." in n]
        if "python3-lumen-nlu" in self.debs:
            package = os.path.join(libdir, "python3/dist-packages/lumen_nlu")
            modules = [os.path.join(package, n) for n in os.listdir(package)
                       if n.startswith("_core.") and n.endswith(".so")]
            self.assertEqual(len(modules), 1, os.listdir(package))
            binaries += modules
        for binary in binaries:
            with self.subTest(binary=binary):
                paths = [line.strip() for line in run("readelf", "-d", binary).splitlines()
                         if "(RUNPATH)" in line or "(RPATH)" in line]
                self.assertEqual(paths, [])
        with open(os.path.join(root, "usr/share/corvel-lumen-nlu/systemd/lumen-nlu.service")) as f:
            self.assertIn("\nExecStart=/usr/bin/lumen-nlu ", f.read())

    def test_lintian_reports_no_error(self):
        if not shutil.which("lintian"):
            self.fail("lintian not found: scripts/setup installs it")
        done = subprocess.run(["lintian", "--tag-display-limit", "0", *self.debs.values()],
                              capture_output=True, text=True)
        print(done.stdout, file=sys.stderr)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
