"""Corvel Lumen NLU from Python: engines over liblumen_nlu's C interface.

    import lumen_nlu

    with lumen_nlu.Engine.from_file("examples/music_en.json") as engine:
        result = engine.parse("play yesterday by the beatles")
        print(result.intent, [(s.key, s.value) for s in result.slots])

Nothing is printed, on import or by any call: the engine's lines go to the
log callable an engine is built with (log=lambda stream, text: ...), and
nowhere without one. An engine answers queries from any number of threads
at once; every call into the library releases the GIL.

    for finding in lumen_nlu.check(open("config.json", "rb").read()):
        print(finding.line, finding.column, finding.severity.name, finding.message)

check() lists what the engine would reject, pass over or never match in a
configuration, without building an engine.
"""

from ._errors import (BadArgumentError, ConfigError, Error, FileError, InternalError,
                      InvalidUtf8Error, NoMemoryError, Status)
from ._engine import Engine, LogStream, Result, Slot
from ._check import Finding, Severity, check
from ._native import version as _library_version

__version__ = _library_version


def library_version():
    """The version of the liblumen_nlu loaded, as "MAJOR.MINOR.PATCH"."""
    return _library_version


__all__ = [
    "BadArgumentError",
    "ConfigError",
    "Engine",
    "Error",
    "FileError",
    "Finding",
    "InternalError",
    "InvalidUtf8Error",
    "LogStream",
    "NoMemoryError",
    "Result",
    "Severity",
    "Slot",
    "Status",
    "check",
    "library_version",
]
