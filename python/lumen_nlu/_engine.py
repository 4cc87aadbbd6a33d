"""Engine, Result and Slot over lumen_nlu.h."""

import ctypes
import enum
import json
import os
import threading

from . import _native
from ._errors import BadArgumentError, ConfigError, FileError, InvalidUtf8Error, error_for

_lib = _native.lib


class LogStream(enum.IntEnum):
    """The stream the four exports would have printed a log line on."""

    STDOUT = 1
    STDERR = 2


class Slot:
    """One slot of an answer: start and length count code points of the
    query. canonical is the value as the configuration's "values" or
    "valueKinds" name it ("living room", "25", "PT1H30M"), None when
    nothing resolved."""

    __slots__ = ("key", "value", "start", "length", "canonical")

    def __init__(self, key, value, start, length, canonical=None):
        self.key = key
        self.value = value
        self.start = start
        self.length = length
        self.canonical = canonical

    def as_dict(self):
        """The slot as a dict; "canonical" only when it resolved."""
        out = {"key": self.key, "value": self.value, "start": self.start,
               "length": self.length}
        if self.canonical is not None:
            out["canonical"] = self.canonical
        return out

    def __eq__(self, other):
        return isinstance(other, Slot) and self.as_dict() == other.as_dict()

    def __hash__(self):
        return hash((self.key, self.value, self.start, self.length, self.canonical))

    def __repr__(self):
        text = "Slot(key=%r, value=%r, start=%d, length=%d" % (self.key, self.value,
                                                               self.start, self.length)
        if self.canonical is not None:
            text += ", canonical=%r" % self.canonical
        return text + ")"


class Result:
    """The answer to one query. error_code is the pipeline's: 0 for an
    answer ("unknown" included), -1 the tagger failed (a query that is not
    UTF-8, for one), -2 the regex parser, -3 the ranker; a failed query has
    the empty answer (version 0, empty intent and query, no slots)."""

    __slots__ = ("intent", "version", "query", "slots", "error_code")

    def __init__(self, intent, version, query, slots, error_code):
        self.intent = intent
        self.version = version
        self.query = query
        self.slots = tuple(slots)
        self.error_code = error_code

    def as_dict(self):
        """The answer in the form `lumen-nlu parse` prints."""
        return {"intent": self.intent, "version": self.version, "query": self.query,
                "slots": [slot.as_dict() for slot in self.slots]}

    def __eq__(self, other):
        return (isinstance(other, Result) and self.error_code == other.error_code and
                self.as_dict() == other.as_dict())

    def __hash__(self):
        return hash((self.intent, self.version, self.query, self.slots, self.error_code))

    def __repr__(self):
        return "Result(intent=%r, version=%d, query=%r, slots=%r, error_code=%d)" % (
            self.intent, self.version, self.query, list(self.slots), self.error_code)


def _text(value, what):
    """value (str or bytes-like) as UTF-8 bytes for the C interface."""
    if isinstance(value, str):
        try:
            return value.encode("utf-8")
        except UnicodeEncodeError as exc:
            raise InvalidUtf8Error("%s is not UTF-8: %s" % (what, exc)) from None
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise BadArgumentError("%s must be str or bytes, not %s" % (what, type(value).__name__))


def _decode(raw):
    return raw.decode("utf-8", "replace") if raw else ""


def _raise_failed(status, error):
    """Frees the error object of a failed call and raises its exception."""
    message = _decode(_lib.lumen_error_message(error)) if error else ""
    _lib.lumen_error_free(error)
    raise error_for(status, message or _decode(_lib.lumen_status_name(status)))


class _LogRoute:
    """A Python callable as the engine's lumen_log_fn. An exception the
    callable raises is held for the thread whose call into the engine it
    came from and raised there when that call returns."""

    def __init__(self, log):
        if not callable(log):
            raise BadArgumentError("log must be callable, not %s" % type(log).__name__)
        self._log = log
        self._pending = threading.local()
        self.function = _native.LOG_FN(self._receive)
        self.options = _native.BuildOptions(self.function, None)

    def _receive(self, _context, stream, text, length):
        try:
            line = ctypes.string_at(text, length).decode("utf-8", "replace")
            self._log(LogStream(stream) if stream in (1, 2) else stream, line)
        except BaseException as exc:  # noqa: B036 - raised again on the calling thread
            if getattr(self._pending, "exception", None) is None:
                self._pending.exception = exc

    def raise_pending(self):
        exc = self._pending.__dict__.pop("exception", None)
        if exc is not None:
            raise exc


def _options(route):
    return ctypes.byref(route.options) if route is not None else None


def _refuse_errors(data):
    """strict=True: ConfigError, with check()'s errors as its findings and
    in its message one line each ("LINE:COLUMN: error [kind]: message"),
    when check() finds any in the configuration text data."""
    from ._check import check  # _check imports this module
    errors = [f for f in check(data) if f.is_error]
    if errors:
        lines = ["%d:%d: error [%s]: %s" % (f.line, f.column, f.kind, f.message) for f in errors]
        refused = ConfigError("strict: %d error(s) in the configuration:\n%s" %
                              (len(errors), "\n".join(lines)))
        refused.findings = tuple(errors)
        raise refused


class Engine:
    """An engine built from one configuration: immutable, usable from any
    number of threads at once. Release it with close() (or a with block);
    otherwise the garbage collector releases it."""

    def __init__(self):
        raise TypeError("build an engine with Engine.from_json or Engine.from_file")

    @classmethod
    def _build(cls, route, call):
        handle = _native.c_handle()
        error = _native.c_handle()
        status = call(ctypes.byref(handle), ctypes.byref(error))
        if status != 0:
            _raise_failed(status, error)
        self = cls.__new__(cls)
        self._handle = handle
        self._lock = threading.Lock()
        self._route = route  # the ctypes callback lives as long as the engine
        self._version = _lib.lumen_engine_version(handle)
        if route is not None:
            try:
                route.raise_pending()
            except BaseException:
                self.close()
                raise
        return self

    @classmethod
    def from_json(cls, text, *, log=None, strict=False):
        """An engine from a JSON configuration text (str or UTF-8 bytes).
        log, when given, is called as log(stream, text) with each line the
        engine writes (stream a LogStream); without it nothing is written.
        strict=True refuses, with ConfigError, a configuration in which
        check() finds errors (a rule or pattern that does not compile, ...)."""
        data = _text(text, "the configuration")
        if strict:
            _refuse_errors(data)
        route = _LogRoute(log) if log is not None else None
        return cls._build(route, lambda engine, error: _lib.lumen_engine_from_json(
            data, len(data), _options(route), engine, error))

    @classmethod
    def from_file(cls, path, *, log=None, strict=False):
        """An engine from a JSON configuration file (str, bytes or
        os.PathLike). FileError when it cannot be read; strict as for
        from_json."""
        try:
            name = os.fsencode(path)
        except TypeError:
            raise BadArgumentError("path must be str, bytes or os.PathLike, not %s" %
                                   type(path).__name__) from None
        if b"\0" in name:
            raise BadArgumentError("the path holds a null byte")
        if strict:
            try:
                with open(name, "rb") as f:
                    _refuse_errors(f.read())
            except OSError as e:
                raise FileError("cannot read the configuration file %s: %s" %
                                (os.fsdecode(name), e.strerror)) from None
        route = _LogRoute(log) if log is not None else None
        return cls._build(route, lambda engine, error: _lib.lumen_engine_from_file(
            name, _options(route), engine, error))

    @property
    def version(self):
        """The version of the engine's configuration."""
        return self._version

    @property
    def closed(self):
        return self._handle is None

    def _acquire(self):
        with self._lock:
            if self._handle is None:
                raise BadArgumentError("the engine is closed")
            _lib.lumen_engine_retain(self._handle)
            return self._handle

    def _call(self, query, body):
        data = _text(query, "the query")
        route = self._route
        handle = self._acquire()
        try:
            value = body(handle, data)
        finally:
            _lib.lumen_engine_release(handle)
        if route is not None:
            route.raise_pending()
        return value

    def parse(self, query):
        """The answer to one query (str or UTF-8 bytes), as a Result. A
        query whose bytes are not UTF-8 is answered with error code -1 and
        the empty answer, as the exports answer it."""
        return self._call(query, _parse)

    def explain(self, query, all=False):
        """What the pipeline did for one query, as the dict that
        `lumen-nlu explain --json` prints: tags, combinations, attempts,
        candidates, the winner and the answer. The lists stop at 1,000
        entries (the rest counted in the "*_left_out" members) unless all
        is true, which also lists the intents whose slots do not fit a
        combination (as `--all` does)."""
        return self._call(query, lambda handle, data: _explain(handle, data, all))

    def close(self):
        """Drops this object's reference to the engine; a query running on
        another thread finishes first. Closing twice does nothing."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            handle, self._handle = self._handle, None
        if handle is not None:
            _lib.lumen_engine_release(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __del__(self):
        if _lib is not None:
            self.close()

    def __repr__(self):
        state = "closed" if self.closed else "version=%d" % self._version
        return "<lumen_nlu.Engine %s>" % state


def _parse(handle, data):
    result = _native.c_handle()
    error = _native.c_handle()
    status = _lib.lumen_engine_parse(handle, data, len(data), ctypes.byref(result),
                                     ctypes.byref(error))
    if status != 0:
        _raise_failed(status, error)
    try:
        slots = []
        for index in range(_lib.lumen_result_slot_count(result)):
            slot = _lib.lumen_result_slot(result, index).contents
            canonical = None if slot.canonical is None else _decode(slot.canonical)
            slots.append(Slot(_decode(slot.key), _decode(slot.value), slot.start, slot.length,
                              canonical))
        return Result(_decode(_lib.lumen_result_intent(result)),
                      _lib.lumen_result_version(result),
                      _decode(_lib.lumen_result_query(result)), slots,
                      _lib.lumen_result_error_code(result))
    finally:
        _lib.lumen_result_free(result)


def _explain(handle, data, everything):
    text = _native.c_handle()
    length = ctypes.c_size_t()
    error = _native.c_handle()
    options = _native.ExplainOptions(1 if everything else 0, 0)
    status = _lib.lumen_engine_explain(handle, data, len(data), ctypes.byref(options),
                                       ctypes.byref(text),
                                       ctypes.byref(length), ctypes.byref(error))
    if status != 0:
        _raise_failed(status, error)
    try:
        raw = ctypes.string_at(text, length.value)
    finally:
        _lib.lumen_string_free(text)
    return json.loads(raw.decode("utf-8", "replace"))
