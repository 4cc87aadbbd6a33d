"""Corvel Lumen NLU from Python: engines over liblumen_nlu's C interface.

    import lumen_nlu

    with lumen_nlu.Engine.from_file("examples/music_en.json") as engine:
        result = engine.parse("play yesterday by the beatles")
        print(result.intent, [(s.key, s.value) for s in result.slots])
        answers = engine.parse_many(["play imagine", "set the volume to 30%"])

Nothing is printed, on import or by any call: the engine's lines go to the
log callable an engine is built with (log=lambda stream, text: ...), and
nowhere without one. An engine answers queries from any number of threads
at once; the engine runs with the GIL released, once per parse() and once
per parse_many() batch.

    for finding in lumen_nlu.check(open("config.json", "rb").read()):
        print(finding.line, finding.column, finding.severity.name, finding.message)

check() lists what the engine would reject, pass over or never match in a
configuration, without building an engine.
"""

from ._errors import (BadArgumentError, ConfigError, Error, FileError, InternalError,
                      InvalidUtf8Error, NoEngineError, NoMemoryError, Status)
from ._engine import ConfigBuilder, Engine, LogStream, Result, Slot, config_version
from ._check import Finding, Severity, check
from . import _core

__version__ = _core.library_version()


def library_version():
    """The version of the liblumen_nlu loaded, as "MAJOR.MINOR.PATCH"."""
    return _core.library_version()


if int(__version__.split(".")[0]) != _core.ABI_MAJOR:
    raise ImportError("lumen_nlu: the library loaded is version %s; this package was built "
                      "for %d.x" % (__version__, _core.ABI_MAJOR))

__all__ = [
    "BadArgumentError",
    "ConfigBuilder",
    "ConfigError",
    "Engine",
    "Error",
    "FileError",
    "Finding",
    "InternalError",
    "InvalidUtf8Error",
    "LogStream",
    "NoEngineError",
    "NoMemoryError",
    "Result",
    "Severity",
    "Slot",
    "Status",
    "check",
    "config_version",
    "library_version",
]
