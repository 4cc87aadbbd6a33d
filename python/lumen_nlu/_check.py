"""check(): a configuration's findings over lumen_check_config."""

import dataclasses
import enum

from . import _core


class Severity(enum.IntEnum):
    """lumen_finding_severity of lumen_nlu.h."""

    ERROR = 1  # the engine will not do what the text seems to ask
    WARNING = 2  # legal, but most likely a mistake
    INFO = 3  # worth knowing, rarely a mistake (something with no effect)


@dataclasses.dataclass(frozen=True)
class Finding:
    """One finding: what is wrong (message) and where, as a byte offset
    into the text and as the 1-based line and column (in characters) that
    `lumen-nlu check` prints. kind is a short stable name: "json", "utf8",
    "type", "member", "rule", ..."""

    severity: Severity
    kind: str
    message: str
    offset: int
    line: int
    column: int

    @property
    def is_error(self):
        return self.severity == Severity.ERROR


def check(text):
    """The findings for a JSON configuration text (str, or bytes whatever
    they hold), as a list ordered by offset; empty for a clean
    configuration. What is wrong with the text (not JSON, bytes that are
    not UTF-8, a zero byte) is a finding, never an exception; a str that
    cannot be encoded as UTF-8 (lone surrogates) raises InvalidUtf8Error,
    anything but text BadArgumentError."""
    return [Finding(Severity(severity), kind, message, offset, line, column)
            for severity, kind, message, offset, line, column in _core.check(text)]
