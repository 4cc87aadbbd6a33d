"""The compiled module of lumen_nlu for setuptools (pyproject.toml holds the
rest). The module links against liblumen_nlu.so, which the wheel does not
hold: LUMEN_NLU_PREFIX names where it is, either

  - an install prefix (cmake --install build --prefix PREFIX): the header
    from PREFIX/include, the library from PREFIX/lib (or lib64, or the
    multiarch folder), or
  - a CMake build folder: the library from BUILD/lib, the header from the
    source tree the folder was configured from;

and the module's RUNPATH names that library folder, so it loads the
library it was built against. The header-only writer of the answer's JSON
(src/support/include/support/AnswerJson.h, shared with lumen-nlu) comes
from the source tree this file lies in, or else from the one the CMake
build folder was configured from. Without LUMEN_NLU_PREFIX the compiler's and
the loader's own search paths are used (a library installed under /usr or
/usr/local), with the header of the source tree this file lies in when
there is one."""

import os
import sysconfig

from setuptools import Extension, setup

HERE = os.path.dirname(os.path.abspath(__file__))


def _cmake_source_dir(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("LUMEN_NLU_PREFIX=%s: its CMakeCache.txt names no source folder" % build)


def _locations():
    """(include folders, library folders, runtime library folders)."""
    prefix = os.environ.get("LUMEN_NLU_PREFIX")
    if not prefix:
        tree = os.path.join(HERE, os.pardir, "include")
        found = [tree] if os.path.exists(os.path.join(tree, "lumen_nlu.h")) else []
        return found, [], []
    prefix = os.path.abspath(prefix)
    if os.path.exists(os.path.join(prefix, "CMakeCache.txt")):
        include = os.path.join(_cmake_source_dir(prefix), "include")
        libraries = [os.path.join(prefix, "lib")]
    else:
        include = os.path.join(prefix, "include")
        multiarch = sysconfig.get_config_var("MULTIARCH") or ""
        libraries = [os.path.join(prefix, sub) for sub in ("lib", "lib64", "lib/" + multiarch)
                     if os.path.isdir(os.path.join(prefix, sub))]
    if not os.path.exists(os.path.join(include, "lumen_nlu.h")):
        raise SystemExit("LUMEN_NLU_PREFIX=%s: no lumen_nlu.h in %s" % (prefix, include))
    if not any(os.path.exists(os.path.join(d, "liblumen_nlu.so")) for d in libraries):
        raise SystemExit("LUMEN_NLU_PREFIX=%s: no liblumen_nlu.so in %s" %
                         (prefix, ", ".join(libraries) or "its lib folders"))
    return [include], libraries, libraries


def _support_include():
    """The folder of support/AnswerJson.h."""
    trees = [os.path.join(HERE, os.pardir)]
    prefix = os.environ.get("LUMEN_NLU_PREFIX")
    if prefix and os.path.exists(os.path.join(prefix, "CMakeCache.txt")):
        trees.append(_cmake_source_dir(os.path.abspath(prefix)))
    for tree in trees:
        folder = os.path.join(tree, "src", "support", "include")
        if os.path.exists(os.path.join(folder, "support", "AnswerJson.h")):
            return folder
    raise SystemExit("no src/support/include/support/AnswerJson.h beside %s or in the source "
                     "tree of LUMEN_NLU_PREFIX" % HERE)


include_dirs, library_dirs, runtime_library_dirs = _locations()
include_dirs.append(_support_include())

setup(ext_modules=[Extension(
    "lumen_nlu._core",
    sources=["src/core.cpp"],
    include_dirs=include_dirs,
    library_dirs=library_dirs,
    runtime_library_dirs=runtime_library_dirs,
    libraries=["lumen_nlu"],
    extra_compile_args=["-std=c++20", "-fvisibility=hidden"],
    language="c++",
)])
