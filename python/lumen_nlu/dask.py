"""Batch parsing on Dask: a bag or a Series of queries in, their records out.

    import dask.bag as db
    import lumen_nlu.dask

    records = lumen_nlu.dask.parse_bag(db.from_sequence(queries, npartitions=64),
                                       config_path="ha_en.config.json")
    for record in records.compute():
        print(record["intent"])

A record is Result.as_dict() (the object `lumen-nlu parse` prints for the
query). Each worker process builds the engine once per configuration and
keeps it, keyed by the configuration's bytes, for every later task and
partition; the engines go when the worker closes (a worker plugin, when a
distributed client is there to register it, and at the process's exit).
engine_builds() says how many engines this process built; on a cluster,
client.run(lumen_nlu.dask.engine_builds) asks every worker.

Failures are data: a query the engine fails has its "error" member in its
record, and an item that is no text (None, a number, a str with lone
surrogates, one holding U+0000) gets a record with "error": {"code": null,
"stage": "input", "message": ...} and its repr() as the query. A
configuration that does not read fails the call at once, before anything
is computed, with the configuration's error (FileError, ConfigError,
InvalidUtf8Error).

Needs dask (dask.bag) and, for parse_series, pandas and dask.dataframe;
nothing of Dask is imported with lumen_nlu itself.
"""

import atexit
import hashlib
import json
import os
import threading

from ._engine import Engine, config_version
from ._errors import BadArgumentError, Error, FileError

__all__ = ["engine_builds", "parse_bag", "parse_series"]

_lock = threading.Lock()
_engines = {}  # sha256 of the configuration's bytes -> Engine
_builds = 0
_PLUGIN_NAME = "lumen_nlu.dask"


def engine_builds():
    """How many engines this process built for parse_bag and parse_series
    (one per distinct configuration, unless the worker was restarted)."""
    return _builds


def _release_engines():
    with _lock:
        engines = list(_engines.values())
        _engines.clear()
    for engine in engines:
        engine.close()


atexit.register(_release_engines)


class _ReleaseEngines:
    """A distributed worker plugin: the worker's engines go when it closes."""

    name = _PLUGIN_NAME

    def setup(self, worker):
        pass

    def teardown(self, worker):
        _release_engines()


def _engine_for(config):
    """This process's engine for a configuration (its bytes, and the run-time
    lists' bytes or None), built on first use."""
    global _builds
    data, lists = config
    key = hashlib.sha256(data).digest()
    if lists is not None:
        key += hashlib.sha256(lists).digest()
    engine = _engines.get(key)
    if engine is not None:
        return engine
    with _lock:
        engine = _engines.get(key)
        if engine is None:
            engine = Engine.from_json(data, lists=lists)
            _engines[key] = engine
            _builds += 1
    return engine


def _configuration(config_path, config_json, lists):
    """The configuration's bytes and the lists' (or None), read and judged
    on the caller's side, so that one that does not read fails the call
    once, before any task."""
    if (config_path is None) == (config_json is None):
        raise BadArgumentError("give exactly one of config_path and config_json")
    if config_path is not None:
        try:
            with open(config_path, "rb") as f:
                data = f.read()
        except OSError as exc:
            error = FileError("cannot read the configuration file %s: %s" %
                              (os.fsdecode(config_path), exc.strerror))
            error.errno, error.strerror, error.filename = exc.errno, exc.strerror, config_path
            raise error from None
    elif isinstance(config_json, dict):
        data = json.dumps(config_json, ensure_ascii=False).encode("utf-8")
    elif isinstance(config_json, str):
        data = config_json.encode("utf-8", "surrogatepass")
    elif isinstance(config_json, (bytes, bytearray, memoryview)):
        data = bytes(config_json)
    else:
        raise BadArgumentError("config_json must be str, bytes or dict, not %s" %
                               type(config_json).__name__)
    config_version(data)  # raises as the engine's build would
    if lists is None:
        return data, None
    if isinstance(lists, dict):
        lists = json.dumps(lists, ensure_ascii=False)
    if isinstance(lists, str):
        lists = lists.encode("utf-8", "surrogatepass")
    if not isinstance(lists, (bytes, bytearray, memoryview)):
        raise BadArgumentError("lists must be a dict, str or bytes, not %s" %
                               type(lists).__name__)
    lists = bytes(lists)
    # Built once here, so that lists the engine refuses fail the call once.
    Engine.from_json(data, lists=lists).close()
    return data, lists


def _register_release():
    """Registers the plugin that releases the engines with the current
    distributed client's workers, once per client; nothing without one."""
    try:
        from distributed import default_client
        client = default_client()
    except (ImportError, ValueError):
        return
    if getattr(client, "_lumen_nlu_release", False):
        return
    client.register_worker_plugin(_ReleaseEngines(), name=_PLUGIN_NAME)
    client._lumen_nlu_release = True


def _input_record(item, exc):
    return {"intent": "", "version": 0, "query": repr(item), "slots": [],
            "error": {"code": None, "stage": "input", "message": str(exc)}}


def _records(config, queries):
    """The records of a list of queries, in order."""
    engine = _engine_for(config)
    try:
        return [result.as_dict() for result in engine.parse_many(queries)]
    except Error:
        pass
    out = []
    for item in queries:
        try:
            out.append(engine.parse(item).as_dict())
        except Error as exc:
            out.append(_input_record(item, exc))
    return out


def _bag_partition(queries, config):
    return _records(config, list(queries))


def parse_bag(bag, *, config_path=None, config_json=None, lists=None):
    """A bag of the records of a bag of queries, partition by partition, in
    the input's order. config_path names a JSON configuration file (read
    here, and its bytes shipped to the workers, so they need no shared
    storage); config_json is its text (str or bytes) or a dict. lists, when
    given, are run-time template lists (a dict, or its JSON text) replacing
    the configuration's of the same names."""
    config = _configuration(config_path, config_json, lists)
    _register_release()
    return bag.map_partitions(_bag_partition, config)


_COLUMNS = ["intent", "version", "query", "slots", "response", "error"]


def _frame_partition(series, config):
    import pandas

    records = _records(config, series.tolist())
    frame = pandas.DataFrame.from_records(records, columns=_COLUMNS, index=series.index)
    frame["version"] = frame["version"].astype("int64")
    for column in ("response", "error"):
        frame[column] = frame[column].astype(object).where(frame[column].notna(), None)
    return frame


def _meta():
    import pandas

    return pandas.DataFrame({"intent": pandas.Series(dtype=object),
                             "version": pandas.Series(dtype="int64"),
                             "query": pandas.Series(dtype=object),
                             "slots": pandas.Series(dtype=object),
                             "response": pandas.Series(dtype=object),
                             "error": pandas.Series(dtype=object)})


def parse_series(series, *, config_path=None, config_json=None, lists=None):
    """A dask DataFrame of the records of a dask Series of queries, one row
    per query with the Series' index, in its order: the columns intent,
    version, query, slots (a list of slot dicts), response (None, or the
    answering template group's "response") and error (None, or the record's
    "error" dict). The configuration as for parse_bag."""
    config = _configuration(config_path, config_json, lists)
    _register_release()
    return series.map_partitions(_frame_partition, config, meta=_meta())
