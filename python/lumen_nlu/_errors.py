"""The exceptions of lumen_nlu: one per status of the C interface."""

import enum


class Status(enum.IntEnum):
    """lumen_status of lumen_nlu.h."""

    OK = 0
    BAD_ARGUMENT = 1
    INVALID_UTF8 = 2
    BAD_CONFIG = 3
    IO = 4
    NO_MEMORY = 5
    INTERNAL = 6
    NO_ENGINE = 7


class Error(Exception):
    """Anything the engine refused. status is the C interface's Status
    (for a call the package refuses before making it, the status the
    library would have given), message the sentence that says why."""

    default_status = Status.INTERNAL

    def __init__(self, message, status=None):
        super().__init__(message)
        self.message = message
        self.status = self.default_status if status is None else status


class BadArgumentError(Error, TypeError, ValueError):
    """An argument the engine cannot take: None or another type where text
    is wanted, a null byte in a path, U+0000 in a query, a closed engine."""

    default_status = Status.BAD_ARGUMENT


class InvalidUtf8Error(Error, ValueError):
    """Text that is not UTF-8 (a str with lone surrogates, a path whose
    bytes are not UTF-8)."""

    default_status = Status.INVALID_UTF8


class ConfigError(Error, ValueError):
    """A configuration text that cannot be used: empty, not JSON, or a root
    that is not an object. "{}" is a valid empty configuration. Refused by
    strict=True, findings holds check()'s errors (else it is empty)."""

    default_status = Status.BAD_CONFIG
    findings = ()


class FileError(Error, OSError):
    """A configuration file that cannot be read. filename is the path as
    given; errno and strerror say why the file cannot be read, as open()
    would (None when it can be read now: it changed since)."""

    default_status = Status.IO

    def __str__(self):
        return self.message


class NoMemoryError(Error, MemoryError):
    """The engine ran out of memory."""

    default_status = Status.NO_MEMORY


class InternalError(Error):
    """Anything else the engine reports; the message says what."""


class NoEngineError(Error, LookupError):
    """Engine.installed(): nothing is installed in this process yet."""

    default_status = Status.NO_ENGINE


_BY_STATUS = {
    Status.BAD_ARGUMENT: BadArgumentError,
    Status.INVALID_UTF8: InvalidUtf8Error,
    Status.BAD_CONFIG: ConfigError,
    Status.IO: FileError,
    Status.NO_MEMORY: NoMemoryError,
    Status.INTERNAL: InternalError,
    Status.NO_ENGINE: NoEngineError,
}


def error_for(status, message):
    """The exception for a failed call's status and message."""
    try:
        known = Status(status)
    except ValueError:
        return InternalError("status %d: %s" % (status, message), status)
    return _BY_STATUS.get(known, InternalError)(message, known)
