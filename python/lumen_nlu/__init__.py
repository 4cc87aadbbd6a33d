"""Corvel Lumen NLU from Python: engines over liblumen_nlu's C interface.

    import lumen_nlu

    with lumen_nlu.Engine.from_file("examples/music_en.json") as engine:
        result = engine.parse("play yesterday by the beatles")
        print(result.intent, [(s.key, s.value) for s in result.slots])

Nothing is printed, on import or by any call: the engine's lines go to the
log callable an engine is built with (log=lambda stream, text: ...), and
nowhere without one. An engine answers queries from any number of threads
at once; every call into the library releases the GIL.
"""

from ._errors import (BadArgumentError, ConfigError, Error, FileError, InternalError,
                      InvalidUtf8Error, NoMemoryError, Status)
from ._engine import Engine, LogStream, Result, Slot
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
    "InternalError",
    "InvalidUtf8Error",
    "LogStream",
    "NoMemoryError",
    "Result",
    "Slot",
    "Status",
    "library_version",
]
