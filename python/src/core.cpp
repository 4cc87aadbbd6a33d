// lumen_nlu._core: the compiled part of the Python package, a client of
// liblumen_nlu through lumen_nlu.h (never a copy of the engine), on the
// CPython C API.
//
// One query is one call into the library: the engine runs with the GIL
// released, and the Result is built once the GIL is back. parse_many
// releases the GIL once for a whole batch. Result and Slot are types of
// this module with read-only members, so that building one costs an
// allocation and a few strings.
//
// Errors: every failure becomes the exception that lumen_nlu._errors names
// for its status (set_error_factory below), so this file defines no
// exception classes of its own.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_nlu.h"
#include "support/AnswerJson.h"

namespace {

// lumen_nlu._errors.error_for(status, message) -> exception instance.
PyObject* g_error_factory = nullptr;

// Raises the package's exception for status with message.
PyObject* RaiseStatus(int status, const char* message) {
  if (g_error_factory == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, message);
    return nullptr;
  }
  PyObject* exc = PyObject_CallFunction(g_error_factory, "is", status, message);
  if (exc != nullptr) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    Py_DECREF(exc);
  }
  return nullptr;
}

PyObject* RaiseStatus(int status, const std::string& message) {
  return RaiseStatus(status, message.c_str());
}

// Frees error (the out-parameter of a failed call) and raises its exception.
PyObject* RaiseFailed(lumen_status status, lumen_error* error) {
  std::string message = error != nullptr ? lumen_error_message(error) : "";
  lumen_error_free(error);
  if (message.empty()) message = lumen_status_name(status);
  return RaiseStatus(status, message);
}

// The exception a log callable raised on this thread during the current
// call into the library: the first one is kept and raised by that call when
// it returns; later ones are dropped.
struct PendingException {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
};
thread_local PendingException t_pending;

// Raises the pending exception, if any; true when it did.
bool RaisePending() {
  if (t_pending.type == nullptr) return false;
  PyErr_Restore(t_pending.type, t_pending.value, t_pending.traceback);
  t_pending = PendingException{};
  return true;
}

// A Python callable as an engine's log callback. It lives as long as the
// engine object that owns it.
struct LogRoute {
  PyObject* callable;
};

void LogToPython(void* context, lumen_log_stream stream, const char* text, size_t length) {
  auto* route = static_cast<LogRoute*>(context);
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject* line = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "replace");
  PyObject* returned = nullptr;
  if (line != nullptr) {
    returned = PyObject_CallFunction(route->callable, "iO", static_cast<int>(stream), line);
    Py_DECREF(line);
  }
  if (returned == nullptr) {
    if (t_pending.type == nullptr) {
      PyErr_Fetch(&t_pending.type, &t_pending.value, &t_pending.traceback);
    } else {
      PyErr_Clear();
    }
  }
  Py_XDECREF(returned);
  PyGILState_Release(state);
}

// ---------------------------------------------------------------- text

// Text handed to the library: a view of a str's UTF-8 form or of a bytes
// object's buffer (both stay valid while the object lives and the caller
// holds it), or a copy of another buffer (a bytearray may change while the
// GIL is released).
struct Text {
  const char* data = nullptr;
  size_t size = 0;
  std::string copy;
  bool copied = false;
  bool isStr = false;

  const char* bytes() const { return copied ? copy.data() : data; }
};

// How messages name an argument: what ("the query"), or "query N" for
// item N of a batch (index 0 or more).
struct ArgName {
  const char* what;
  Py_ssize_t index = -1;

  std::string str() const {
    return index < 0 ? std::string(what) : "query " + std::to_string(index);
  }
};

// Raises InvalidUtf8Error for a str that has no UTF-8 form (lone
// surrogates) and BadArgumentError for anything but str and bytes-like
// objects.
bool GetText(PyObject* object, ArgName name, Text* text) {
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) {
      PyObject *type, *value, *traceback;
      PyErr_Fetch(&type, &value, &traceback);
      PyObject* reason = value != nullptr ? PyObject_Str(value) : nullptr;
      const char* said = reason != nullptr ? PyUnicode_AsUTF8(reason) : nullptr;
      PyErr_Clear();
      std::string message = name.str() + " is not UTF-8: " + (said != nullptr ? said : "");
      Py_XDECREF(reason);
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(traceback);
      RaiseStatus(LUMEN_INVALID_UTF8, message);
      return false;
    }
    text->data = data;
    text->size = static_cast<size_t>(size);
    text->isStr = true;
    return true;
  }
  if (PyBytes_Check(object)) {
    text->data = PyBytes_AS_STRING(object);
    text->size = static_cast<size_t>(PyBytes_GET_SIZE(object));
    return true;
  }
  if (PyObject_CheckBuffer(object)) {
    Py_buffer view;
    if (PyObject_GetBuffer(object, &view, PyBUF_SIMPLE) != 0) return false;
    text->copy.assign(static_cast<const char*>(view.buf), static_cast<size_t>(view.len));
    text->size = text->copy.size();
    text->copied = true;
    PyBuffer_Release(&view);
    return true;
  }
  RaiseStatus(LUMEN_BAD_ARGUMENT,
              name.str() + " must be str or bytes, not " + Py_TYPE(object)->tp_name);
  return false;
}

// A query must not hold NUL: the library would stop there, and a Python
// string holding one is a mistake to report, not to cut silently.
bool RefuseNul(const Text& text, ArgName name) {
  if (std::memchr(text.bytes(), 0, text.size) == nullptr) return true;
  RaiseStatus(LUMEN_BAD_ARGUMENT, name.str() + " holds a null character (U+0000)");
  return false;
}

// The length of the UTF-8 sequence at s[0], 0 when none starts there.
size_t Utf8SequenceLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return length;
}

// bytes as str, each byte that starts no UTF-8 sequence one U+FFFD: the
// repair `lumen-nlu parse` makes of a query it names.
PyObject* RepairedUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = Utf8SequenceLength(bytes.substr(i));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "replace");
}

PyObject* Utf8String(const char* text) {
  if (text == nullptr) text = "";
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
}

// ---------------------------------------------------------------- JSON

// An answer's JSON text is support/AnswerJson.h's, as `lumen-nlu parse`
// writes it.
using lumen::answer::StageName;

// A str's UTF-8 (surrogates refused, which no engine answer holds), valid
// while the str lives; false with the error set.
bool Utf8Of(PyObject* str, std::string_view* out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) return false;
  *out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

// ---------------------------------------------------------------- Slot

struct SlotObject {
  PyObject_HEAD PyObject* key;
  PyObject* value;
  PyObject* canonical;  // str or None
  long long start;
  long long length;
  long long edits;  // the option fuzzy's; 0 for a slot matched as written
};

extern PyTypeObject SlotType;

PyObject* NewSlot(PyObject* key, PyObject* value, PyObject* canonical, long long start,
                  long long length, long long edits = 0) {
  // Steals key, value and canonical.
  auto* self = PyObject_New(SlotObject, &SlotType);
  if (self == nullptr) {
    Py_XDECREF(key);
    Py_XDECREF(value);
    Py_XDECREF(canonical);
    return nullptr;
  }
  self->key = key;
  self->value = value;
  self->canonical = canonical;
  self->start = start;
  self->length = length;
  self->edits = edits;
  return reinterpret_cast<PyObject*>(self);
}

PyObject* Slot_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"key", "value", "start", "length", "canonical", "edits", nullptr};
  PyObject *key, *value, *canonical = Py_None;
  long long start, length, edits = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "UULL|OL:Slot", const_cast<char**>(names), &key,
                                   &value, &start, &length, &canonical, &edits)) {
    return nullptr;
  }
  if (canonical != Py_None && !PyUnicode_Check(canonical)) {
    PyErr_SetString(PyExc_TypeError, "Slot: canonical must be str or None");
    return nullptr;
  }
  Py_INCREF(key);
  Py_INCREF(value);
  Py_INCREF(canonical);
  return NewSlot(key, value, canonical, start, length, edits);
}

void Slot_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<SlotObject*>(object);
  Py_XDECREF(self->key);
  Py_XDECREF(self->value);
  Py_XDECREF(self->canonical);
  PyObject_Free(object);
}

// The slot as `lumen-nlu parse` writes it: key, value, canonical (only
// when it resolved), start, length.
// The records' member names, made once (PyDict_SetItemString would make
// and intern each again for every record).
struct RecordKeys {
  PyObject* key;
  PyObject* value;
  PyObject* canonical;
  PyObject* start;
  PyObject* length;
  PyObject* intent;
  PyObject* version;
  PyObject* query;
  PyObject* slots;
  PyObject* error;
  PyObject* code;
  PyObject* stage;
  PyObject* response;
  PyObject* score;
  PyObject* alternatives;
  PyObject* edits;
};
RecordKeys g_keys;

bool MakeRecordKeys() {
  const std::pair<PyObject**, const char*> names[] = {{&g_keys.key, "key"},
                                                      {&g_keys.value, "value"},
                                                      {&g_keys.canonical, "canonical"},
                                                      {&g_keys.start, "start"},
                                                      {&g_keys.length, "length"},
                                                      {&g_keys.intent, "intent"},
                                                      {&g_keys.version, "version"},
                                                      {&g_keys.query, "query"},
                                                      {&g_keys.slots, "slots"},
                                                      {&g_keys.error, "error"},
                                                      {&g_keys.code, "code"},
                                                      {&g_keys.stage, "stage"},
                                                      {&g_keys.response, "response"},
                                                      {&g_keys.score, "score"},
                                                      {&g_keys.alternatives, "alternatives"},
                                                      {&g_keys.edits, "edits"}};
  for (const auto& [slot, name] : names) {
    *slot = PyUnicode_InternFromString(name);
    if (*slot == nullptr) return false;
  }
  return true;
}

// Sets out[key] = value and drops the reference to value; false on failure
// (value dropped all the same).
bool SetStolen(PyObject* out, PyObject* key, PyObject* value) {
  if (value == nullptr) return false;
  const int failed = PyDict_SetItem(out, key, value);
  Py_DECREF(value);
  return failed == 0;
}

// The slot as `lumen-nlu parse` writes it: key, value, canonical (only
// when it resolved), start, length.
PyObject* SlotDict(SlotObject* self) {
  PyObject* out = PyDict_New();
  if (out == nullptr) return nullptr;
  const bool ok =
      PyDict_SetItem(out, g_keys.key, self->key) == 0 &&
      PyDict_SetItem(out, g_keys.value, self->value) == 0 &&
      (self->canonical == Py_None || PyDict_SetItem(out, g_keys.canonical, self->canonical) == 0) &&
      (self->start < 0 || (SetStolen(out, g_keys.start, PyLong_FromLongLong(self->start)) &&
                           SetStolen(out, g_keys.length, PyLong_FromLongLong(self->length)))) &&
      (self->edits == 0 || SetStolen(out, g_keys.edits, PyLong_FromLongLong(self->edits)));
  if (!ok) {
    Py_DECREF(out);
    return nullptr;
  }
  return out;
}

// A slot as support/AnswerJson.h writes it; false with the error set.
bool SlotView(SlotObject* slot, lumen::answer::Slot* out) {
  if (!Utf8Of(slot->key, &out->key) || !Utf8Of(slot->value, &out->value)) return false;
  if (slot->canonical != Py_None) {
    std::string_view canonical;
    if (!Utf8Of(slot->canonical, &canonical)) return false;
    out->canonical = canonical;
  }
  out->start = slot->start;
  out->length = slot->length;
  out->edits = slot->edits;
  return true;
}

PyObject* Slot_as_dict(PyObject* self, PyObject*) {
  return SlotDict(reinterpret_cast<SlotObject*>(self));
}

PyObject* Slot_reduce(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<SlotObject*>(object);
  return Py_BuildValue("O(OOLLOL)", Py_TYPE(object), self->key, self->value, self->start,
                       self->length, self->canonical, self->edits);
}

PyObject* Slot_repr(PyObject* object) {
  auto* self = reinterpret_cast<SlotObject*>(object);
  PyObject* start = PyLong_FromLongLong(self->start);
  PyObject* length = PyLong_FromLongLong(self->length);
  PyObject* out = nullptr;
  if (start != nullptr && length != nullptr) {
    out = self->canonical == Py_None
              ? PyUnicode_FromFormat("Slot(key=%R, value=%R, start=%S, length=%S)", self->key,
                                     self->value, start, length)
              : PyUnicode_FromFormat("Slot(key=%R, value=%R, start=%S, length=%S, canonical=%R)",
                                     self->key, self->value, start, length, self->canonical);
  }
  Py_XDECREF(start);
  Py_XDECREF(length);
  return out;
}

// -1 error, 0 different, 1 equal.
int SlotsEqual(SlotObject* a, SlotObject* b) {
  if (a->start != b->start || a->length != b->length || a->edits != b->edits) return 0;
  PyObject* const pairs[][2] = {
      {a->key, b->key}, {a->value, b->value}, {a->canonical, b->canonical}};
  for (const auto& pair : pairs) {
    const int equal = PyObject_RichCompareBool(pair[0], pair[1], Py_EQ);
    if (equal != 1) return equal;
  }
  return 1;
}

PyObject* Slot_richcompare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, &SlotType)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const int equal = SlotsEqual(reinterpret_cast<SlotObject*>(a), reinterpret_cast<SlotObject*>(b));
  if (equal < 0) return nullptr;
  return PyBool_FromLong((equal == 1) == (op == Py_EQ));
}

Py_hash_t Slot_hash(PyObject* object) {
  auto* self = reinterpret_cast<SlotObject*>(object);
  PyObject* fields = Py_BuildValue("(OOLLOL)", self->key, self->value, self->start, self->length,
                                   self->canonical, self->edits);
  if (fields == nullptr) return -1;
  const Py_hash_t hash = PyObject_Hash(fields);
  Py_DECREF(fields);
  return hash;
}

PyMemberDef kSlotMembers[] = {
    {"key", T_OBJECT, offsetof(SlotObject, key), READONLY, "The tag's name."},
    {"value", T_OBJECT, offsetof(SlotObject, value), READONLY, "The tagged text."},
    {"canonical", T_OBJECT, offsetof(SlotObject, canonical), READONLY,
     "The canonical value as the configuration's \"values\" or \"valueKinds\" name it "
     "(\"living room\", \"25\", \"PT1H30M\"), or None when nothing resolved."},
    {"start", T_LONGLONG, offsetof(SlotObject, start), READONLY,
     "Where the tagged text starts, in code points of the query."},
    {"length", T_LONGLONG, offsetof(SlotObject, length), READONLY,
     "The tagged text's length in code points."},
    {"edits", T_LONGLONG, offsetof(SlotObject, edits), READONLY,
     "The edits the text took to match its vocabulary word (the option \"fuzzy\"): 0 when it "
     "matched as written."},
    {nullptr, 0, 0, 0, nullptr}};

PyMethodDef kSlotMethods[] = {
    {"as_dict", Slot_as_dict, METH_NOARGS,
     "The slot as the dict `lumen-nlu parse` prints: key, value, canonical (only when it "
     "resolved), start, length."},
    {"__reduce__", Slot_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyTypeObject SlotType{};

// ---------------------------------------------------------------- Result

struct ResultObject {
  PyObject_HEAD PyObject* intent;
  PyObject* query;
  PyObject* slots;     // a tuple of Slot
  PyObject* response;  // str or None: the answering template group's "response"
  // None, or (when asked for) the query's alternatives: a list of Result.
  PyObject* alternatives;
  long long version;
  double score;
  int error_code;
};

extern PyTypeObject ResultType;

// Steals intent, query, slots and response.
PyObject* NewResult(PyObject* intent, long long version, PyObject* query, PyObject* slots,
                    int errorCode, PyObject* response) {
  auto* self = PyObject_New(ResultObject, &ResultType);
  if (self == nullptr) {
    Py_XDECREF(intent);
    Py_XDECREF(query);
    Py_XDECREF(slots);
    Py_XDECREF(response);
    return nullptr;
  }
  self->intent = intent;
  self->query = query;
  self->slots = slots;
  self->response = response;
  Py_INCREF(Py_None);
  self->alternatives = Py_None;
  self->version = version;
  self->score = 0;
  self->error_code = errorCode;
  return reinterpret_cast<PyObject*>(self);
}

PyObject* Result_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"intent",     "version",  "query", "slots",
                                "error_code", "response", nullptr};
  PyObject *intent, *query, *slots, *response = Py_None;
  long long version;
  int errorCode = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ULUO|iO:Result", const_cast<char**>(names),
                                   &intent, &version, &query, &slots, &errorCode, &response)) {
    return nullptr;
  }
  if (response != Py_None && !PyUnicode_Check(response)) {
    PyErr_SetString(PyExc_TypeError, "Result: response must be str or None");
    return nullptr;
  }
  PyObject* tuple = PySequence_Tuple(slots);
  if (tuple == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple); ++i) {
    if (!PyObject_TypeCheck(PyTuple_GET_ITEM(tuple, i), &SlotType)) {
      Py_DECREF(tuple);
      PyErr_SetString(PyExc_TypeError, "Result: every slot must be a Slot");
      return nullptr;
    }
  }
  Py_INCREF(intent);
  Py_INCREF(query);
  Py_INCREF(response);
  return NewResult(intent, version, query, tuple, errorCode, response);
}

void Result_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  Py_XDECREF(self->intent);
  Py_XDECREF(self->query);
  Py_XDECREF(self->slots);
  Py_XDECREF(self->response);
  Py_XDECREF(self->alternatives);
  PyObject_Free(object);
}

// The dict of as_dict; with withScore, "score" after "slots" (and
// "alternatives" last when the result has them).
PyObject* ResultDict(ResultObject* self, bool withScore);

PyObject* Result_as_dict(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  return ResultDict(self, self->alternatives != Py_None);
}

PyObject* ResultDict(ResultObject* self, bool withScore) {
  const Py_ssize_t count = PyTuple_GET_SIZE(self->slots);
  PyObject* slots = PyList_New(count);
  if (slots == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* slot = SlotDict(reinterpret_cast<SlotObject*>(PyTuple_GET_ITEM(self->slots, i)));
    if (slot == nullptr) {
      Py_DECREF(slots);
      return nullptr;
    }
    PyList_SET_ITEM(slots, i, slot);
  }
  PyObject* out = PyDict_New();
  if (out == nullptr) {
    Py_DECREF(slots);
    return nullptr;
  }
  bool ok =
      PyDict_SetItem(out, g_keys.intent, self->intent) == 0 &&
      SetStolen(out, g_keys.version, PyLong_FromLongLong(self->version)) &&
      PyDict_SetItem(out, g_keys.query, self->query) == 0 && SetStolen(out, g_keys.slots, slots) &&
      (!withScore || SetStolen(out, g_keys.score, PyFloat_FromDouble(self->score))) &&
      (self->response == Py_None || PyDict_SetItem(out, g_keys.response, self->response) == 0);
  if (ok && self->error_code != 0) {
    PyObject* error =
        Py_BuildValue("{sisz}", "code", self->error_code, "stage", StageName(self->error_code));
    ok = SetStolen(out, g_keys.error, error);
  }
  if (ok && self->alternatives != Py_None) {
    const Py_ssize_t n = PyList_GET_SIZE(self->alternatives);
    PyObject* list = PyList_New(n);
    ok = list != nullptr;
    for (Py_ssize_t i = 0; ok && i < n; ++i) {
      PyObject* item =
          ResultDict(reinterpret_cast<ResultObject*>(PyList_GET_ITEM(self->alternatives, i)), true);
      if (item == nullptr) {
        ok = false;
      } else {
        PyList_SET_ITEM(list, i, item);
      }
    }
    if (ok) {
      ok = SetStolen(out, g_keys.alternatives, list);
    } else {
      Py_XDECREF(list);
    }
  }
  if (!ok) {
    Py_DECREF(out);
    return nullptr;
  }
  return out;
}

// Where the views of one answer and its alternatives live while it is
// written.
struct AnswerViews {
  std::deque<std::vector<lumen::answer::Slot>> slots;
  std::deque<std::vector<lumen::answer::Answer>> alternatives;
};

// The answer of to_json as support/AnswerJson.h takes it; with withScore,
// "score" after "slots" (and "alternatives" last when the result has
// them). False with the error set.
bool AnswerView(ResultObject* self, bool withScore, AnswerViews& views,
                lumen::answer::Answer* out) {
  if (!Utf8Of(self->intent, &out->intent) || !Utf8Of(self->query, &out->query)) return false;
  out->version = self->version;
  std::vector<lumen::answer::Slot>& slots = views.slots.emplace_back();
  slots.resize(static_cast<size_t>(PyTuple_GET_SIZE(self->slots)));
  for (size_t i = 0; i < slots.size(); ++i) {
    auto* slot = reinterpret_cast<SlotObject*>(PyTuple_GET_ITEM(self->slots, i));
    if (!SlotView(slot, &slots[i])) return false;
  }
  out->slots = slots;
  if (withScore) out->score = self->score;
  if (self->response != Py_None) {
    std::string_view response;
    if (!Utf8Of(self->response, &response)) return false;
    out->response = response;
  }
  out->errorCode = self->error_code;
  if (self->alternatives != Py_None) {
    std::vector<lumen::answer::Answer>& alternatives = views.alternatives.emplace_back();
    alternatives.resize(static_cast<size_t>(PyList_GET_SIZE(self->alternatives)));
    for (size_t i = 0; i < alternatives.size(); ++i) {
      auto* one = reinterpret_cast<ResultObject*>(PyList_GET_ITEM(self->alternatives, i));
      if (!AnswerView(one, true, views, &alternatives[i])) return false;
    }
    out->hasAlternatives = true;
    out->alternatives = alternatives;
  }
  return true;
}

PyObject* Result_to_json(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  AnswerViews views;
  lumen::answer::Answer answer;
  if (!AnswerView(self, self->alternatives != Py_None, views, &answer)) return nullptr;
  std::string out;
  lumen::answer::AppendAnswerJson(out, answer);
  return PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "strict");
}

PyObject* Result_reduce(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  return Py_BuildValue("O(OLOOiO)", Py_TYPE(object), self->intent, self->version, self->query,
                       self->slots, self->error_code, self->response);
}

PyObject* Result_repr(PyObject* object) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  PyObject* version = PyLong_FromLongLong(self->version);
  PyObject* slots = PySequence_List(self->slots);
  PyObject* out = nullptr;
  if (version != nullptr && slots != nullptr) {
    out = self->response == Py_None
              ? PyUnicode_FromFormat(
                    "Result(intent=%R, version=%S, query=%R, slots=%R, error_code=%d)",
                    self->intent, version, self->query, slots, self->error_code)
              : PyUnicode_FromFormat(
                    "Result(intent=%R, version=%S, query=%R, slots=%R, error_code=%d, "
                    "response=%R)",
                    self->intent, version, self->query, slots, self->error_code, self->response);
  }
  Py_XDECREF(version);
  Py_XDECREF(slots);
  return out;
}

PyObject* Result_richcompare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, &ResultType)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  auto* x = reinterpret_cast<ResultObject*>(a);
  auto* y = reinterpret_cast<ResultObject*>(b);
  int equal = x->version == y->version && x->error_code == y->error_code;
  PyObject* const pairs[][2] = {{x->intent, y->intent},
                                {x->query, y->query},
                                {x->slots, y->slots},
                                {x->response, y->response}};
  for (const auto& pair : pairs) {
    if (equal != 1) break;
    equal = PyObject_RichCompareBool(pair[0], pair[1], Py_EQ);
  }
  if (equal < 0) return nullptr;
  return PyBool_FromLong((equal == 1) == (op == Py_EQ));
}

Py_hash_t Result_hash(PyObject* object) {
  auto* self = reinterpret_cast<ResultObject*>(object);
  PyObject* fields = Py_BuildValue("(OLOOiO)", self->intent, self->version, self->query,
                                   self->slots, self->error_code, self->response);
  if (fields == nullptr) return -1;
  const Py_hash_t hash = PyObject_Hash(fields);
  Py_DECREF(fields);
  return hash;
}

PyMemberDef kResultMembers[] = {
    {"intent", T_OBJECT, offsetof(ResultObject, intent), READONLY,
     "The intent's name; \"unknown\" when none fits, \"\" for a failed query."},
    {"version", T_LONGLONG, offsetof(ResultObject, version), READONLY,
     "The version of the configuration that answered; 0 for a failed query."},
    {"query", T_OBJECT, offsetof(ResultObject, query), READONLY,
     "The query as answered; for a failed query, the query as it was asked (bytes that are not "
     "UTF-8 each as U+FFFD)."},
    {"slots", T_OBJECT, offsetof(ResultObject, slots), READONLY, "The slots, a tuple of Slot."},
    {"response", T_OBJECT, offsetof(ResultObject, response), READONLY,
     "The \"response\" of the template group that answered, or None."},
    {"score", T_DOUBLE, offsetof(ResultObject, score), READONLY,
     "The answer's score in [0, 1] (docs/ranking.md): the share of the query's characters its "
     "slots or template words cover; 0 for \"unknown\" and a failed query."},
    {"alternatives", T_OBJECT, offsetof(ResultObject, alternatives), READONLY,
     "With parse(..., alternatives=N): the query's answers in the ranker's order, a list of "
     "Result (the first is this answer; empty for \"unknown\"); None otherwise and for a failed "
     "query."},
    {"error_code", T_INT, offsetof(ResultObject, error_code), READONLY,
     "The pipeline's error code: 0 for an answer (\"unknown\" included), -1 the tagger failed, "
     "-2 the regex parser, -3 the ranker."},
    {nullptr, 0, 0, 0, nullptr}};

PyMethodDef kResultMethods[] = {
    {"as_dict", Result_as_dict, METH_NOARGS,
     "The answer as the dict `lumen-nlu parse` prints (json.loads of to_json()); a failed query "
     "has the \"error\" member, {\"code\": ..., \"stage\": ...}."},
    {"to_json", Result_to_json, METH_NOARGS,
     "The answer as the JSON line `lumen-nlu parse` prints for it, without its line end, byte "
     "for byte."},
    {"__reduce__", Result_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyTypeObject ResultType{};

// A Result from the library's, for the query as it was given (the object
// and its bytes): an answered query reuses the given str when the engine
// answered the same text; a failed one names the query as asked.
PyObject* ResultFromC(const lumen_result* result, PyObject* asked, const Text& text) {
  const int errorCode = lumen_result_error_code(result);
  PyObject* query;
  if (errorCode != 0) {
    if (text.isStr) {
      Py_INCREF(asked);
      query = asked;
    } else {
      query = RepairedUtf8(std::string_view(text.bytes(), text.size));
    }
  } else {
    const char* answered = lumen_result_query(result);
    const size_t length = std::strlen(answered);
    if (text.isStr && length == text.size && std::memcmp(answered, text.bytes(), length) == 0) {
      Py_INCREF(asked);
      query = asked;
    } else {
      query = PyUnicode_DecodeUTF8(answered, static_cast<Py_ssize_t>(length), "replace");
    }
  }
  if (query == nullptr) return nullptr;
  const size_t count = lumen_result_slot_count(result);
  PyObject* slots = PyTuple_New(static_cast<Py_ssize_t>(count));
  PyObject* intent = Utf8String(lumen_result_intent(result));
  if (slots == nullptr || intent == nullptr) {
    Py_XDECREF(slots);
    Py_XDECREF(intent);
    Py_DECREF(query);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    const lumen_slot* slot = lumen_result_slot(result, i);
    PyObject* key = Utf8String(slot->key);
    PyObject* value = Utf8String(slot->value);
    PyObject* canonical;
    if (slot->canonical != nullptr) {
      canonical = Utf8String(slot->canonical);
    } else {
      Py_INCREF(Py_None);
      canonical = Py_None;
    }
    PyObject* item = key != nullptr && value != nullptr && canonical != nullptr
                         ? NewSlot(key, value, canonical, slot->start, slot->length,
                                   lumen_result_slot_edits(result, i))
                         : nullptr;
    if (item == nullptr) {
      if (key == nullptr || value == nullptr || canonical == nullptr) {
        Py_XDECREF(key);
        Py_XDECREF(value);
        Py_XDECREF(canonical);
      }
      Py_DECREF(slots);
      Py_DECREF(intent);
      Py_DECREF(query);
      return nullptr;
    }
    PyTuple_SET_ITEM(slots, static_cast<Py_ssize_t>(i), item);
  }
  PyObject* response;
  if (const char* said = lumen_result_response(result)) {
    response = Utf8String(said);
    if (response == nullptr) {
      Py_DECREF(slots);
      Py_DECREF(intent);
      Py_DECREF(query);
      return nullptr;
    }
  } else {
    Py_INCREF(Py_None);
    response = Py_None;
  }
  PyObject* out =
      NewResult(intent, lumen_result_version(result), query, slots, errorCode, response);
  if (out != nullptr) reinterpret_cast<ResultObject*>(out)->score = lumen_result_score(result);
  return out;
}

// ---------------------------------------------------------------- GIL

// Whether a thread that came back into Python through this module may
// still hold the GIL: set when one of its calls takes the GIL back, cleared
// when one gives it up (2: a thread is taking it). Only a hint: a thread
// about to take the GIL back waits a bounded while for it to clear before
// asking, because the interpreter puts a thread that finds the GIL taken to
// sleep, and waking it costs far more than the few microseconds the holder
// keeps the GIL between two queries. Without the wait, four threads
// calling parse() were slower together than one.
std::atomic<int> g_gil_hint{0};
constexpr int kGilWaitSpins = 4000;  // about 20 to 100 us of pause instructions

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Runs work() with the GIL released and takes the GIL back.
template <typename Work>
void WithoutGil(Work&& work) {
  PyThreadState* state = PyEval_SaveThread();
  g_gil_hint.store(0, std::memory_order_release);
  work();
  for (int spins = 0; spins < kGilWaitSpins; ++spins) {
    int expected = 0;
    if (g_gil_hint.load(std::memory_order_relaxed) == 0 &&
        g_gil_hint.compare_exchange_weak(expected, 2, std::memory_order_acquire)) {
      break;
    }
    CpuRelax();
  }
  PyEval_RestoreThread(state);
  g_gil_hint.store(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- Engine

// The base of lumen_nlu.Engine: one reference to a library engine. A call
// counts itself in `active` (under the GIL) for as long as it runs without
// the GIL; close() while calls run drops the reference when the last one
// ends, so a query never loses its engine and no atomic is touched per
// query.
struct EngineObject {
  PyObject_HEAD lumen_engine* handle;
  LogRoute* route;
  long long version;
  Py_ssize_t active;
  bool closed;
  PyObject* weakrefs;
};

extern PyTypeObject EngineType;

void FreeEngine(EngineObject* self) {
  if (self->handle != nullptr) {
    lumen_engine* handle = self->handle;
    self->handle = nullptr;
    lumen_engine_release(handle);
  }
  if (self->route != nullptr) {
    Py_XDECREF(self->route->callable);
    delete self->route;
    self->route = nullptr;
  }
}

PyObject* Engine_new(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError,
                  "build an engine with Engine.from_json, Engine.from_file, Engine.installed or "
                  "ConfigBuilder.build");
  return nullptr;
}

void Engine_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<EngineObject*>(object);
  if (self->weakrefs != nullptr) PyObject_ClearWeakRefs(object);
  FreeEngine(self);
  Py_TYPE(object)->tp_free(object);
}

// Counts a call in; raises BadArgumentError on a closed engine.
bool EnterCall(EngineObject* self) {
  if (self->closed || self->handle == nullptr) {
    RaiseStatus(LUMEN_BAD_ARGUMENT, "the engine is closed");
    return false;
  }
  ++self->active;
  return true;
}

void LeaveCall(EngineObject* self) {
  if (--self->active == 0 && self->closed) FreeEngine(self);
}

// A log route for a callable (None: none).
bool MakeRoute(PyObject* log, LogRoute** route, lumen_build_options* options) {
  *options = lumen_build_options{};
  *route = nullptr;
  if (log == nullptr || log == Py_None) return true;
  if (!PyCallable_Check(log)) {
    RaiseStatus(LUMEN_BAD_ARGUMENT,
                std::string("log must be callable, not ") + Py_TYPE(log)->tp_name);
    return false;
  }
  Py_INCREF(log);
  *route = new LogRoute{log};
  options->log = LogToPython;
  options->log_context = *route;
  return true;
}

void DropRoute(LogRoute* route) {
  if (route == nullptr) return;
  Py_XDECREF(route->callable);
  delete route;
}

// An engine object of class cls from a finished build call.
PyObject* WrapEngine(PyObject* cls, lumen_status status, lumen_engine* handle, lumen_error* error,
                     LogRoute* route) {
  if (RaisePending()) {
    if (status == LUMEN_OK) lumen_engine_release(handle);
    lumen_error_free(error);
    DropRoute(route);
    return nullptr;
  }
  if (status != LUMEN_OK) {
    DropRoute(route);
    return RaiseFailed(status, error);
  }
  if (!PyType_Check(cls) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), &EngineType)) {
    lumen_engine_release(handle);
    DropRoute(route);
    PyErr_SetString(PyExc_TypeError, "the class must derive from EngineBase");
    return nullptr;
  }
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  auto* self = reinterpret_cast<EngineObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) {
    lumen_engine_release(handle);
    DropRoute(route);
    return nullptr;
  }
  self->handle = handle;
  self->route = route;
  self->version = lumen_engine_version(handle);
  self->active = 0;
  self->closed = false;
  self->weakrefs = nullptr;
  return reinterpret_cast<PyObject*>(self);
}

// engine_from_json(cls, text, log)
PyObject* EngineFromJson(PyObject*, PyObject* args) {
  PyObject *cls, *source, *log, *lists = Py_None;
  if (!PyArg_ParseTuple(args, "OOO|O:engine_from_json", &cls, &source, &log, &lists)) {
    return nullptr;
  }
  Text text;
  if (!GetText(source, ArgName{"the configuration"}, &text)) return nullptr;
  Text listText;
  if (lists != Py_None && !GetText(lists, ArgName{"the lists"}, &listText)) return nullptr;
  LogRoute* route;
  lumen_build_options options;
  if (!MakeRoute(log, &route, &options)) return nullptr;
  lumen_engine* handle = nullptr;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] {
    status = lists == Py_None
                 ? lumen_engine_from_json(text.bytes(), text.size, &options, &handle, &error)
                 : lumen_engine_from_json_with_lists(text.bytes(), text.size, listText.bytes(),
                                                     listText.size, &options, &handle, &error);
  });
  return WrapEngine(cls, status, handle, error, route);
}

// engine_from_file(cls, path: bytes, log)
PyObject* EngineFromFile(PyObject*, PyObject* args) {
  PyObject* cls;
  const char* path;
  PyObject* log;
  if (!PyArg_ParseTuple(args, "OyO:engine_from_file", &cls, &path, &log)) return nullptr;
  LogRoute* route;
  lumen_build_options options;
  if (!MakeRoute(log, &route, &options)) return nullptr;
  lumen_engine* handle = nullptr;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] { status = lumen_engine_from_file(path, &options, &handle, &error); });
  return WrapEngine(cls, status, handle, error, route);
}

// installed_engine(cls, log)
PyObject* InstalledEngine(PyObject*, PyObject* args) {
  PyObject *cls, *log;
  if (!PyArg_ParseTuple(args, "OO:installed_engine", &cls, &log)) return nullptr;
  LogRoute* route;
  lumen_build_options options;
  if (!MakeRoute(log, &route, &options)) return nullptr;
  lumen_engine* handle = nullptr;
  lumen_error* error = nullptr;
  const lumen_status status = lumen_installed_engine(&options, &handle, &error);
  return WrapEngine(cls, status, handle, error, route);
}

// The arguments of parse and parse_many: one positional (the query or the
// queries) and the keyword context=. Gives the context as JSON text (empty
// for none); false with an exception set when the call is malformed.
bool ParseArguments(const char* name, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::string* context, size_t* alternatives = nullptr) {
  if (nargs != 1 && nargs != 2) {
    PyErr_Format(PyExc_TypeError, "%s() takes one or two arguments (%zd given)", name, nargs);
    return false;
  }
  // context may come second or as a keyword.
  PyObject* value = nargs == 2 ? args[1] : nullptr;
  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t i = 0; i < keywords; ++i) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
    if (alternatives != nullptr && PyUnicode_CompareWithASCIIString(keyword, "alternatives") == 0) {
      PyObject* given = args[nargs + i];
      if (given == Py_None) continue;
      const long long n =
          PyLong_Check(given) && !PyBool_Check(given) ? PyLong_AsLongLong(given) : -1;
      if (n == -1 && PyErr_Occurred()) PyErr_Clear();
      if (n < 1 || n > 16) {
        RaiseStatus(LUMEN_BAD_ARGUMENT, "alternatives must be an int from 1 to 16");
        return false;
      }
      *alternatives = static_cast<size_t>(n);
      continue;
    }
    if (PyUnicode_CompareWithASCIIString(keyword, "context") != 0) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument %R", name, keyword);
      return false;
    }
    if (value != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument 'context'", name);
      return false;
    }
    value = args[nargs + i];
  }
  if (value != nullptr && value != Py_None) {
    // A dict as JSON (json.dumps, made once), or a str of JSON as it is.
    static PyObject* dumps = nullptr;
    PyObject* json;
    if (PyDict_Check(value)) {
      if (dumps == nullptr) {
        PyObject* module = PyImport_ImportModule("json");
        if (module == nullptr) return false;
        dumps = PyObject_GetAttrString(module, "dumps");
        Py_DECREF(module);
        if (dumps == nullptr) return false;
      }
      json = PyObject_CallOneArg(dumps, value);
      if (json == nullptr) {
        PyErr_Clear();
        RaiseStatus(LUMEN_BAD_ARGUMENT, "the context cannot be written as JSON");
        return false;
      }
    } else if (PyUnicode_Check(value)) {
      Py_INCREF(value);
      json = value;
    } else {
      RaiseStatus(LUMEN_BAD_ARGUMENT,
                  std::string("the context must be a dict, not ") + Py_TYPE(value)->tp_name);
      return false;
    }
    Text text;
    const bool ok =
        GetText(json, ArgName{"the context"}, &text) && RefuseNul(text, ArgName{"the context"});
    if (ok) context->assign(text.bytes(), text.size);
    Py_DECREF(json);
    if (!ok) return false;
  }
  return true;
}

// One query through the library, with the context when there is one.
lumen_status ParseOne(lumen_engine* handle, const Text& text, const std::string& context,
                      lumen_result** result, lumen_error** error) {
  if (context.empty()) return lumen_engine_parse(handle, text.bytes(), text.size, result, error);
  // The query is zero-terminated here (str's UTF-8, a bytes object and a
  // copy all are), and holds no NUL (RefuseNul).
  return lumen_engine_parse_with_context(handle, text.bytes(), context.c_str(), result, error);
}

// parse(query, context=None, alternatives=N): the answer with its
// alternatives (lumen_engine_parse_alternatives).
PyObject* ParseAlternatives(EngineObject* self, PyObject* query, const Text& text,
                            const std::string& context, size_t max) {
  if (!EnterCall(self)) return nullptr;
  lumen_engine* handle = self->handle;
  lumen_result_list* list = nullptr;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] {
    status = lumen_engine_parse_alternatives(
        handle, text.bytes(), context.empty() ? nullptr : context.c_str(), max, &list, &error);
  });
  LeaveCall(self);
  if (RaisePending()) {
    lumen_result_list_free(list);
    lumen_error_free(error);
    return nullptr;
  }
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  PyObject* out = ResultFromC(lumen_result_list_answer(list), query, text);
  if (out != nullptr && lumen_result_error_code(lumen_result_list_answer(list)) == 0) {
    const size_t count = lumen_result_list_count(list);
    PyObject* items = PyList_New(static_cast<Py_ssize_t>(count));
    for (size_t i = 0; items != nullptr && i < count; ++i) {
      PyObject* item = ResultFromC(lumen_result_list_get(list, i), query, text);
      if (item == nullptr) {
        Py_CLEAR(items);
        break;
      }
      PyList_SET_ITEM(items, static_cast<Py_ssize_t>(i), item);
    }
    if (items == nullptr) {
      Py_CLEAR(out);
    } else {
      auto* result = reinterpret_cast<ResultObject*>(out);
      Py_SETREF(result->alternatives, items);
    }
  }
  lumen_result_list_free(list);
  return out;
}

// parse(query, context=None, alternatives=None)
PyObject* Engine_parse(PyObject* object, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  auto* self = reinterpret_cast<EngineObject*>(object);
  std::string context;
  size_t alternatives = 0;
  if (!ParseArguments("parse", args, nargs, kwnames, &context, &alternatives)) return nullptr;
  PyObject* query = args[0];
  Text text;
  if (!GetText(query, ArgName{"the query"}, &text) || !RefuseNul(text, ArgName{"the query"}))
    return nullptr;
  if (alternatives > 0) return ParseAlternatives(self, query, text, context, alternatives);
  if (!EnterCall(self)) return nullptr;
  lumen_engine* handle = self->handle;
  lumen_result* result = nullptr;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] { status = ParseOne(handle, text, context, &result, &error); });
  LeaveCall(self);
  if (RaisePending()) {
    lumen_result_free(result);
    lumen_error_free(error);
    return nullptr;
  }
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  PyObject* out = ResultFromC(result, query, text);
  lumen_result_free(result);
  return out;
}

// parse_many(queries, context=None): one context for every query.
PyObject* Engine_parse_many(PyObject* object, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  auto* self = reinterpret_cast<EngineObject*>(object);
  std::string context;
  if (!ParseArguments("parse_many", args, nargs, kwnames, &context)) return nullptr;
  PyObject* queries = args[0];
  PyObject* items = PySequence_Fast(queries, "parse_many() takes an iterable of str");
  if (items == nullptr) return nullptr;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
  PyObject** item = PySequence_Fast_ITEMS(items);
  std::vector<Text> texts(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    const ArgName what{"query", i};
    if (!GetText(item[i], what, &texts[static_cast<size_t>(i)]) ||
        !RefuseNul(texts[static_cast<size_t>(i)], what)) {
      Py_DECREF(items);
      return nullptr;
    }
  }
  if (!EnterCall(self)) {
    Py_DECREF(items);
    return nullptr;
  }
  lumen_engine* handle = self->handle;
  std::vector<lumen_result*> results(static_cast<size_t>(count), nullptr);
  lumen_status status = LUMEN_OK;
  lumen_error* error = nullptr;
  WithoutGil([&] {
    for (size_t i = 0; i < results.size(); ++i) {
      status = ParseOne(handle, texts[i], context, &results[i], &error);
      if (status != LUMEN_OK) break;
    }
  });
  LeaveCall(self);
  PyObject* out = nullptr;
  if (RaisePending()) {
    lumen_error_free(error);
  } else if (status != LUMEN_OK) {
    RaiseFailed(status, error);
  } else {
    out = PyList_New(count);
    for (Py_ssize_t i = 0; out != nullptr && i < count; ++i) {
      lumen_result*& result = results[static_cast<size_t>(i)];
      PyObject* answer = ResultFromC(result, item[i], texts[static_cast<size_t>(i)]);
      lumen_result_free(result);
      result = nullptr;
      if (answer == nullptr) {
        Py_CLEAR(out);
        break;
      }
      PyList_SET_ITEM(out, i, answer);
    }
  }
  for (lumen_result* result : results) lumen_result_free(result);
  Py_DECREF(items);
  return out;
}

// explain_json(query, all, limit) -> str
PyObject* Engine_explain_json(PyObject* object, PyObject* args) {
  auto* self = reinterpret_cast<EngineObject*>(object);
  PyObject* query;
  int all;
  Py_ssize_t limit;
  if (!PyArg_ParseTuple(args, "Opn:explain_json", &query, &all, &limit)) return nullptr;
  Text text;
  if (!GetText(query, ArgName{"the query"}, &text) || !RefuseNul(text, ArgName{"the query"}))
    return nullptr;
  if (!EnterCall(self)) return nullptr;
  lumen_engine* handle = self->handle;
  lumen_explain_options options{};
  options.all = all;
  options.limit = static_cast<size_t>(limit);
  char* json = nullptr;
  size_t length = 0;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] {
    status =
        lumen_engine_explain(handle, text.bytes(), text.size, &options, &json, &length, &error);
  });
  LeaveCall(self);
  if (RaisePending()) {
    lumen_string_free(json);
    lumen_error_free(error);
    return nullptr;
  }
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  PyObject* out = PyUnicode_DecodeUTF8(json, static_cast<Py_ssize_t>(length), "replace");
  lumen_string_free(json);
  return out;
}

PyObject* Engine_close(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<EngineObject*>(object);
  self->closed = true;
  if (self->active == 0) FreeEngine(self);
  Py_RETURN_NONE;
}

PyObject* Engine_get_version(PyObject* object, void*) {
  return PyLong_FromLongLong(reinterpret_cast<EngineObject*>(object)->version);
}

PyObject* Engine_get_closed(PyObject* object, void*) {
  return PyBool_FromLong(reinterpret_cast<EngineObject*>(object)->closed);
}

PyMethodDef kEngineMethods[] = {
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Engine_parse)),
     METH_FASTCALL | METH_KEYWORDS,
     "parse(query, *, context=None, alternatives=None) -> Result\n\nThe answer to one query (str, "
     "or bytes in "
     "UTF-8), with the GIL released while the engine works. context is a dict of str (or its "
     "JSON text) for the templates, \"now\" the instant dates resolve against. A query holding "
     "U+0000 raises BadArgumentError (a "
     "ValueError); bytes that are not UTF-8 are answered with error code -1. With "
     "alternatives=N (1 to 16), result.alternatives lists up to N answers in the ranker's "
     "order, the first this one."},
    {"parse_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Engine_parse_many)),
     METH_FASTCALL | METH_KEYWORDS,
     "parse_many(queries, *, context=None) -> list[Result]\n\nThe answers to an iterable of "
     "queries, in order, with the GIL released once for the whole batch; context, when given, "
     "is the context of every query. An item that is not valid text raises before any is "
     "parsed, naming its index."},
    {"explain_json", Engine_explain_json, METH_VARARGS,
     "explain_json(query, all, limit) -> str\n\nThe trace as the JSON text of `lumen-nlu "
     "explain --json`."},
    {"close", Engine_close, METH_NOARGS,
     "Drops this object's reference to the engine; queries running on other threads finish "
     "first. Closing twice does nothing."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef kEngineGetSet[] = {
    {"version", Engine_get_version, nullptr, "The version of the engine's configuration.", nullptr},
    {"closed", Engine_get_closed, nullptr, "True once close() was called.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject EngineType{};

// ---------------------------------------------------------------- builder

struct BuilderObject {
  PyObject_HEAD lumen_config_builder* builder;
};

PyTypeObject BuilderType{};

PyObject* Builder_new(PyTypeObject* type, PyObject*, PyObject*) {
  auto* self = reinterpret_cast<BuilderObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  lumen_error* error = nullptr;
  const lumen_status status = lumen_config_builder_new(&self->builder, &error);
  if (status != LUMEN_OK) {
    self->builder = nullptr;
    Py_DECREF(self);
    return RaiseFailed(status, error);
  }
  return reinterpret_cast<PyObject*>(self);
}

void Builder_dealloc(PyObject* object) {
  lumen_config_builder_free(reinterpret_cast<BuilderObject*>(object)->builder);
  Py_TYPE(object)->tp_free(object);
}

using AddTwo = lumen_status (*)(lumen_config_builder*, const char*, size_t, const char*, size_t,
                                lumen_error**);

// Texts for the builder: str only (bytes would hide what is UTF-8).
bool BuilderText(PyObject* object, const char* what, Text* text) {
  if (!PyUnicode_Check(object)) {
    RaiseStatus(LUMEN_BAD_ARGUMENT,
                std::string(what) + " must be str, not " + Py_TYPE(object)->tp_name);
    return false;
  }
  return GetText(object, ArgName{what}, text);
}

PyObject* BuilderAddTwo(PyObject* object, PyObject* args, const char* name, const char* first,
                        const char* second, AddTwo add) {
  PyObject *a, *b;
  if (!PyArg_UnpackTuple(args, name, 2, 2, &a, &b)) return nullptr;
  Text x, y;
  if (!BuilderText(a, first, &x) || !BuilderText(b, second, &y)) return nullptr;
  lumen_error* error = nullptr;
  const lumen_status status = add(reinterpret_cast<BuilderObject*>(object)->builder, x.bytes(),
                                  x.size, y.bytes(), y.size, &error);
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  Py_INCREF(object);
  return object;
}

PyObject* Builder_add_word(PyObject* self, PyObject* args) {
  return BuilderAddTwo(self, args, "add_word", "the vocabulary", "the word",
                       lumen_config_builder_add_word);
}
PyObject* Builder_add_pattern(PyObject* self, PyObject* args) {
  return BuilderAddTwo(self, args, "add_pattern", "the vocabulary", "the pattern",
                       lumen_config_builder_add_pattern);
}
PyObject* Builder_add_variable(PyObject* self, PyObject* args) {
  return BuilderAddTwo(self, args, "add_variable", "the key", "the value",
                       lumen_config_builder_add_variable);
}
PyObject* Builder_add_intent(PyObject* self, PyObject* args) {
  return BuilderAddTwo(self, args, "add_intent", "the intent key", "the name",
                       lumen_config_builder_add_intent);
}
PyObject* Builder_add_rule(PyObject* self, PyObject* args) {
  return BuilderAddTwo(self, args, "add_rule", "the intent key", "the rule",
                       lumen_config_builder_add_rule);
}

PyObject* Builder_add_slot(PyObject* object, PyObject* args) {
  PyObject *a, *b, *c;
  if (!PyArg_UnpackTuple(args, "add_slot", 3, 3, &a, &b, &c)) return nullptr;
  Text x, y, z;
  if (!BuilderText(a, "the intent key", &x) || !BuilderText(b, "the slot name", &y) ||
      !BuilderText(c, "the tag", &z)) {
    return nullptr;
  }
  lumen_error* error = nullptr;
  const lumen_status status =
      lumen_config_builder_add_slot(reinterpret_cast<BuilderObject*>(object)->builder, x.bytes(),
                                    x.size, y.bytes(), y.size, z.bytes(), z.size, &error);
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  Py_INCREF(object);
  return object;
}

// build_engine(cls, log): the GIL stays held, so that no other thread adds
// to the builder while it builds (a builder is for one thread at a time).
PyObject* Builder_build_engine(PyObject* object, PyObject* args) {
  PyObject *cls, *log;
  if (!PyArg_ParseTuple(args, "OO:build_engine", &cls, &log)) return nullptr;
  LogRoute* route;
  lumen_build_options options;
  if (!MakeRoute(log, &route, &options)) return nullptr;
  lumen_engine* handle = nullptr;
  lumen_error* error = nullptr;
  const lumen_status status = lumen_engine_from_builder(
      reinterpret_cast<BuilderObject*>(object)->builder, &options, &handle, &error);
  return WrapEngine(cls, status, handle, error, route);
}

PyMethodDef kBuilderMethods[] = {
    {"add_word", Builder_add_word, METH_VARARGS,
     "add_word(vocabulary, word) -> self\n\nA word of a vocabulary (created on first use)."},
    {"add_pattern", Builder_add_pattern, METH_VARARGS,
     "add_pattern(vocabulary, pattern) -> self\n\nA regular expression of a vocabulary."},
    {"add_variable", Builder_add_variable, METH_VARARGS,
     "add_variable(key, value) -> self\n\nA variable patterns and rules may name."},
    {"add_intent", Builder_add_intent, METH_VARARGS,
     "add_intent(key, name) -> self\n\nAn intent under key (created on first use), with its "
     "name."},
    {"add_slot", Builder_add_slot, METH_VARARGS,
     "add_slot(intent_key, slot_name, tag) -> self\n\nA slot of an intent, filled by a tag."},
    {"add_rule", Builder_add_rule, METH_VARARGS,
     "add_rule(intent_key, rule) -> self\n\nA rule of an intent."},
    {"build_engine", Builder_build_engine, METH_VARARGS,
     "build_engine(cls, log) -> Engine\n\nAn engine of class cls from the configuration so "
     "far (version 0)."},
    {nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- module

PyObject* SetErrorFactory(PyObject*, PyObject* factory) {
  Py_INCREF(factory);
  Py_XSETREF(g_error_factory, factory);
  Py_RETURN_NONE;
}

PyObject* LibraryVersion(PyObject*, PyObject*) { return Utf8String(lumen_version()); }

PyObject* ConfigVersion(PyObject*, PyObject* source) {
  Text text;
  if (!GetText(source, ArgName{"the configuration"}, &text)) return nullptr;
  int64_t version = 0;
  lumen_error* error = nullptr;
  const lumen_status status = lumen_config_version(text.bytes(), text.size, &version, &error);
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  return PyLong_FromLongLong(version);
}

// check(text) -> [(severity, kind, message, offset, line, column)]
PyObject* Check(PyObject*, PyObject* source) {
  Text text;
  if (!GetText(source, ArgName{"the configuration"}, &text)) return nullptr;
  lumen_findings* findings = nullptr;
  lumen_error* error = nullptr;
  lumen_status status;
  WithoutGil([&] { status = lumen_check_config(text.bytes(), text.size, &findings, &error); });
  if (status != LUMEN_OK) return RaiseFailed(status, error);
  const size_t count = lumen_findings_count(findings);
  PyObject* out = PyList_New(static_cast<Py_ssize_t>(count));
  for (size_t i = 0; out != nullptr && i < count; ++i) {
    const lumen_finding* f = lumen_findings_get(findings, i);
    PyObject* entry =
        Py_BuildValue("(iNNnnn)", static_cast<int>(f->severity), Utf8String(f->kind),
                      Utf8String(f->message), static_cast<Py_ssize_t>(f->offset),
                      static_cast<Py_ssize_t>(f->line), static_cast<Py_ssize_t>(f->column));
    if (entry == nullptr) {
      Py_CLEAR(out);
      break;
    }
    PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), entry);
  }
  lumen_findings_free(findings);
  return out;
}

PyMethodDef kModuleMethods[] = {
    {"set_error_factory", SetErrorFactory, METH_O,
     "The callable (status, message) -> exception every failure is raised through."},
    {"library_version", LibraryVersion, METH_NOARGS,
     "The version of the liblumen_nlu loaded, as \"MAJOR.MINOR.PATCH\"."},
    {"config_version", ConfigVersion, METH_O,
     "config_version(text) -> int\n\nThe version a configuration text names (0 when none), "
     "read as the engine's start reads its stored copy; ConfigError when it would refuse it."},
    {"check", Check, METH_O,
     "check(text) -> list of (severity, kind, message, offset, line, column)."},
    {"engine_from_json", EngineFromJson, METH_VARARGS,
     "engine_from_json(cls, text, log) -> Engine"},
    {"engine_from_file", EngineFromFile, METH_VARARGS,
     "engine_from_file(cls, path, log) -> Engine"},
    {"installed_engine", InstalledEngine, METH_VARARGS, "installed_engine(cls, log) -> Engine"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "lumen_nlu._core",
    "The compiled part of lumen_nlu: engines, results and slots over liblumen_nlu's C "
    "interface.",
    -1,
    kModuleMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// A static type's header and name; the slots are set by ReadyTypes.
void InitType(PyTypeObject& type, const char* name, Py_ssize_t size) {
  Py_SET_REFCNT(&type, 1);
  Py_SET_TYPE(&type, &PyType_Type);
  type.tp_name = name;
  type.tp_basicsize = size;
}

bool ReadyTypes() {
  InitType(SlotType, "lumen_nlu.Slot", sizeof(SlotObject));
  InitType(ResultType, "lumen_nlu.Result", sizeof(ResultObject));
  InitType(EngineType, "lumen_nlu._core.EngineBase", sizeof(EngineObject));
  InitType(BuilderType, "lumen_nlu._core.BuilderBase", sizeof(BuilderObject));
  SlotType.tp_flags = Py_TPFLAGS_DEFAULT;
  SlotType.tp_doc =
      "Slot(key, value, start, length, canonical=None, edits=0)\n\nOne slot of an answer: start "
      "and length count code points of the query; edits, those its text took to match its "
      "vocabulary word (the option \"fuzzy\").";
  SlotType.tp_new = Slot_new;
  SlotType.tp_dealloc = Slot_dealloc;
  SlotType.tp_members = kSlotMembers;
  SlotType.tp_methods = kSlotMethods;
  SlotType.tp_repr = Slot_repr;
  SlotType.tp_richcompare = Slot_richcompare;
  SlotType.tp_hash = Slot_hash;

  ResultType.tp_flags = Py_TPFLAGS_DEFAULT;
  ResultType.tp_doc =
      "Result(intent, version, query, slots, error_code=0)\n\nThe answer to one query.";
  ResultType.tp_new = Result_new;
  ResultType.tp_dealloc = Result_dealloc;
  ResultType.tp_members = kResultMembers;
  ResultType.tp_methods = kResultMethods;
  ResultType.tp_repr = Result_repr;
  ResultType.tp_richcompare = Result_richcompare;
  ResultType.tp_hash = Result_hash;

  EngineType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  EngineType.tp_doc = "The compiled base of lumen_nlu.Engine.";
  EngineType.tp_new = Engine_new;
  EngineType.tp_dealloc = Engine_dealloc;
  EngineType.tp_methods = kEngineMethods;
  EngineType.tp_getset = kEngineGetSet;
  EngineType.tp_weaklistoffset = offsetof(EngineObject, weakrefs);

  BuilderType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  BuilderType.tp_doc = "The compiled base of lumen_nlu.ConfigBuilder.";
  BuilderType.tp_new = Builder_new;
  BuilderType.tp_dealloc = Builder_dealloc;
  BuilderType.tp_methods = kBuilderMethods;

  return PyType_Ready(&SlotType) == 0 && PyType_Ready(&ResultType) == 0 &&
         PyType_Ready(&EngineType) == 0 && PyType_Ready(&BuilderType) == 0;
}

}  // namespace

PyMODINIT_FUNC PyInit__core() {
  if (!ReadyTypes() || !MakeRecordKeys()) return nullptr;
  PyObject* module = PyModule_Create(&kModule);
  if (module == nullptr) return nullptr;
  const std::pair<const char*, PyTypeObject*> types[] = {{"Slot", &SlotType},
                                                         {"Result", &ResultType},
                                                         {"EngineBase", &EngineType},
                                                         {"BuilderBase", &BuilderType}};
  for (const auto& [name, type] : types) {
    if (PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)) != 0) {
      Py_DECREF(module);
      return nullptr;
    }
  }
  if (PyModule_AddIntConstant(module, "ABI_MAJOR", LUMEN_NLU_VERSION_MAJOR) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
