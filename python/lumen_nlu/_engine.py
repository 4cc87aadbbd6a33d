"""Engine and ConfigBuilder over the compiled module _core (lumen_nlu.h)."""

import enum
import json
import os

from . import _core
from ._check import check
from ._errors import BadArgumentError, ConfigError, FileError, error_for

_core.set_error_factory(error_for)

Result = _core.Result
Slot = _core.Slot


class LogStream(enum.IntEnum):
    """The stream the four exports would have printed a log line on."""

    STDOUT = 1
    STDERR = 2


def _route(log):
    """log as the compiled module calls it: log(stream, text) with stream
    an int, here made a LogStream. None stays None (nothing is written)."""
    if log is None:
        return None
    if not callable(log):
        raise BadArgumentError("log must be callable, not %s" % type(log).__name__)
    streams = {1: LogStream.STDOUT, 2: LogStream.STDERR}

    def route(stream, text):
        log(streams.get(stream, stream), text)

    return route


def _json_text(value, what):
    """A dict as its JSON text; anything else as it is."""
    if not isinstance(value, dict):
        return value
    try:
        return json.dumps(value, ensure_ascii=False)
    except (TypeError, ValueError) as exc:
        raise BadArgumentError("%s cannot be written as JSON: %s" % (what, exc)) from None


def _file_error(exc, path):
    """Fills a FileError's filename, errno and strerror: the library says
    only that the file cannot be read, open() says why."""
    exc.filename = path
    try:
        with open(path, "rb"):
            pass
    except OSError as reason:
        exc.errno = reason.errno
        exc.strerror = reason.strerror


def _refuse_errors(text):
    """strict=True: ConfigError, with check()'s errors as its findings and
    in its message one line each ("LINE:COLUMN: error [kind]: message"),
    when check() finds any in the configuration text."""
    errors = [f for f in check(text) if f.is_error]
    if errors:
        lines = ["%d:%d: error [%s]: %s" % (f.line, f.column, f.kind, f.message) for f in errors]
        refused = ConfigError("strict: %d error(s) in the configuration:\n%s" %
                              (len(errors), "\n".join(lines)))
        refused.findings = tuple(errors)
        raise refused


class Engine(_core.EngineBase):
    """An engine built from one configuration: immutable, usable from any
    number of threads at once. Build one with from_json, from_file,
    installed or ConfigBuilder.build; release it with close() (or a with
    block), otherwise the garbage collector releases it.

    parse(query, *, context=None, alternatives=None) answers one query
    (with alternatives=N, result.alternatives lists up to N answers in the
    ranker's order, docs/ranking.md) and
    parse_many(queries, *, context=None) a batch, each with the GIL released
    while the engine works (context: a dict of str for the templates, its
    "now" the instant dates resolve against); version is the
    configuration's version and closed says whether close() was called."""

    __slots__ = ()

    @classmethod
    def from_json(cls, text, *, log=None, strict=False, lists=None):
        """An engine from a JSON configuration: a str, UTF-8 bytes, or a dict
        (written as JSON first). log, when given, is called as log(stream,
        text) with each line the engine writes (stream a LogStream); without
        it nothing is written. strict=True refuses, with ConfigError, a
        configuration in which check() finds errors (a rule or pattern that
        does not compile, ...); its findings attribute holds them. lists,
        when given, is a dict (or its JSON text) of template lists in the
        form of the configuration's "lists", each replacing the
        configuration's list of the same name."""
        text = _json_text(text, "the configuration")
        if strict:
            _refuse_errors(text)
        if lists is None:
            return _core.engine_from_json(cls, text, _route(log))
        return _core.engine_from_json(cls, text, _route(log), _json_text(lists, "the lists"))

    @classmethod
    def from_file(cls, path, *, log=None, strict=False, lists=None):
        """An engine from a JSON configuration file (str, bytes or
        os.PathLike). FileError, with errno and filename, when it cannot be
        read; strict and lists as for from_json."""
        try:
            name = os.fsencode(path)
        except TypeError:
            raise BadArgumentError("path must be str, bytes or os.PathLike, not %s" %
                                   type(path).__name__) from None
        if b"\0" in name:
            raise BadArgumentError("the path holds a null byte")
        if strict or lists is not None:
            try:
                with open(name, "rb") as f:
                    text = f.read()
            except OSError:
                exc = FileError("cannot read the configuration file %s" % os.fsdecode(name))
                _file_error(exc, os.fspath(path))
                raise exc from None
            if strict:
                _refuse_errors(text)
            if lists is not None:
                return _core.engine_from_json(cls, _json_text(text, "the configuration"),
                                              _route(log), _json_text(lists, "the lists"))
        try:
            return _core.engine_from_file(cls, name, _route(log))
        except FileError as exc:
            _file_error(exc, os.fspath(path))
            raise

    @classmethod
    def installed(cls, *, log=None):
        """The engine that InitEngin or BuildEngin of CorvelLumenNlu.h last
        installed in this process, as a new reference with its own log;
        it stays that engine when a later install replaces it (ask again
        for the new one). NoEngineError (Status.NO_ENGINE) before any
        install."""
        return _core.installed_engine(cls, _route(log))

    def explain(self, query, all=False, limit=None):
        """What the pipeline did for one query, as the dict that
        `lumen-nlu explain --json` prints: tags, combinations, attempts,
        candidates, the winner and the answer. Each list stops at limit
        entries (1,000 when None; the rest counted in the "*_left_out"
        members) unless all is true, which lists everything, also the
        intents whose slots do not fit a combination (as `--all` does)."""
        if limit is None:
            limit = 0
        elif isinstance(limit, bool) or not isinstance(limit, int) or limit < 1:
            raise BadArgumentError("limit must be a positive int or None, not %r" % (limit,))
        return json.loads(self.explain_json(query, bool(all), limit))

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __reduce__(self):
        raise TypeError("an Engine cannot be pickled: build one from its configuration "
                        "in each process")

    def __repr__(self):
        state = "closed" if self.closed else "version=%d" % self.version
        return "<lumen_nlu.Engine %s>" % state


class ConfigBuilder(_core.BuilderBase):
    """A configuration built in code, as BuildEngin's record: add_word,
    add_pattern, add_variable, add_intent, add_slot and add_rule take str
    and return the builder, so calls chain; build() makes an engine
    (version 0) and leaves the builder usable. A text that is not UTF-8 is
    refused (InvalidUtf8Error) when it is added. For one thread at a time.

        engine = (lumen_nlu.ConfigBuilder()
                  .add_word("city", "paris")
                  .add_intent("weather", "weather")
                  .add_slot("weather", "city", "city")
                  .add_rule("weather", "weather in <city>")
                  .build())
    """

    __slots__ = ()

    def build(self, *, log=None):
        """An Engine from the configuration added so far."""
        return self.build_engine(Engine, _route(log))


def config_version(text):
    """The version a configuration text (str or UTF-8 bytes) names, 0 when
    it names none, read as the engine's start reads its stored copy,
    without building an engine. ConfigError when that start would refuse
    the text."""
    return _core.config_version(text)
