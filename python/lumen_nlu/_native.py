"""liblumen_nlu through ctypes: where the library is found, and the
prototypes of lumen_nlu.h.

The library is looked for, in this order:
  1. the file named by the environment variable LUMEN_NLU_LIBRARY;
  2. the file that _paths.py names (CMake writes it next to this module:
     an absolute path in the build tree, a path relative to the package
     in an install, where the package lies under
     <prefix>/lib/python3/dist-packages/ and the library in <prefix>/lib);
  3. liblumen_nlu.so.<major> on the system's library path
     (LD_LIBRARY_PATH, the loader's cache), then what
     ctypes.util.find_library("lumen_nlu") names.

Calls go through ctypes.CDLL, which releases the GIL for the duration of
every foreign call: queries from several Python threads run in parallel.
"""

import ctypes
import ctypes.util
import os

# The interface this package is written for: the library's SOVERSION and
# the major version lumen_version() reports.
ABI_MAJOR = 0
SONAME = "liblumen_nlu.so.%d" % ABI_MAJOR

c_status = ctypes.c_int
c_handle = ctypes.c_void_p

LOG_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_char),
                          ctypes.c_size_t)


class BuildOptions(ctypes.Structure):
    _fields_ = [("log", LOG_FN), ("log_context", ctypes.c_void_p), ("log_line_ends", ctypes.c_int)]


class ExplainOptions(ctypes.Structure):
    _fields_ = [("all", ctypes.c_int), ("limit", ctypes.c_size_t)]


class Slot(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_char_p),
                ("canonical", ctypes.c_char_p),
                ("start", ctypes.c_int64), ("length", ctypes.c_int64)]


class Finding(ctypes.Structure):
    _fields_ = [("severity", ctypes.c_int), ("kind", ctypes.c_char_p),
                ("message", ctypes.c_char_p), ("offset", ctypes.c_size_t),
                ("line", ctypes.c_size_t), ("column", ctypes.c_size_t)]


def _candidates():
    named = os.environ.get("LUMEN_NLU_LIBRARY")
    if named:
        yield named
        return
    try:
        from . import _paths
    except ImportError:
        pass
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        yield os.path.normpath(os.path.join(here, _paths.library))
    yield SONAME
    found = ctypes.util.find_library("lumen_nlu")
    if found:
        yield found


def _load():
    tried = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as exc:
            tried.append("%s (%s)" % (candidate, exc))
    raise ImportError("lumen_nlu: liblumen_nlu cannot be loaded; tried: " + "; ".join(tried))


def _declare(lib):
    P = ctypes.POINTER
    out = P(c_handle)
    table = {
        "lumen_version": (ctypes.c_char_p, []),
        "lumen_status_name": (ctypes.c_char_p, [c_status]),
        "lumen_error_status": (c_status, [c_handle]),
        "lumen_error_message": (ctypes.c_char_p, [c_handle]),
        "lumen_error_free": (None, [c_handle]),
        "lumen_engine_from_json": (c_status, [ctypes.c_char_p, ctypes.c_size_t, P(BuildOptions),
                                              out, out]),
        "lumen_engine_from_file": (c_status, [ctypes.c_char_p, P(BuildOptions), out, out]),
        "lumen_engine_retain": (None, [c_handle]),
        "lumen_engine_release": (None, [c_handle]),
        "lumen_engine_version": (ctypes.c_int64, [c_handle]),
        "lumen_engine_parse": (c_status, [c_handle, ctypes.c_char_p, ctypes.c_size_t, out, out]),
        "lumen_engine_explain": (c_status, [c_handle, ctypes.c_char_p, ctypes.c_size_t,
                                            P(ExplainOptions), out, P(ctypes.c_size_t), out]),
        "lumen_string_free": (None, [c_handle]),
        "lumen_result_error_code": (ctypes.c_int32, [c_handle]),
        "lumen_result_intent": (ctypes.c_char_p, [c_handle]),
        "lumen_result_version": (ctypes.c_int64, [c_handle]),
        "lumen_result_query": (ctypes.c_char_p, [c_handle]),
        "lumen_result_slot_count": (ctypes.c_size_t, [c_handle]),
        "lumen_result_slot": (P(Slot), [c_handle, ctypes.c_size_t]),
        "lumen_result_free": (None, [c_handle]),
        "lumen_check_config": (c_status, [ctypes.c_char_p, ctypes.c_size_t, out, out]),
        "lumen_findings_count": (ctypes.c_size_t, [c_handle]),
        "lumen_findings_get": (P(Finding), [c_handle, ctypes.c_size_t]),
        "lumen_findings_free": (None, [c_handle]),
    }
    for name, (restype, argtypes) in table.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib = _declare(_load())
version = lib.lumen_version().decode("ascii")
if int(version.split(".")[0]) != ABI_MAJOR:
    raise ImportError("lumen_nlu: the library %s is version %s; this package needs %d.x" %
                      (lib._name, version, ABI_MAJOR))
