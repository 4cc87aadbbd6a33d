// Compact JSON text for the tool's machine-readable output.
//
// Every string is written as valid UTF-8 whatever it held: a byte sequence
// that is not UTF-8 (configuration names are kept as raw bytes, and the
// engine's conversion lets encoded surrogates through) becomes U+FFFD, so
// that a strict reader never rejects a line of ours.
//
// Why not rapidjson::Writer (the engine reads JSON with RapidJSON): it
// writes other bytes than this writer for values the tool writes, and the
// tool's output must stay as it is. It writes whole doubles as `1.0` and
// `0.0` (an accuracy of 100%), small and large ones as `0.0001` and `1e21`
// where this writer gives the shortest form `1e-04` and `1e+21`; it refuses
// NaN and infinities instead of writing null; it escapes controls with
// upper-case digits (`\u001F`) and leaves DEL as it is; and it copies bytes
// that are not UTF-8 as they are (or, validating, refuses the string).
// Integers, `/`, the short escapes, non-ASCII text and the punctuation of
// objects and arrays agree. tests/cli/host/JsonWriterTest.cpp compares the
// two over a table of values.
#ifndef LUMEN_NLU_OUTPUT_JSON_WRITER_H_
#define LUMEN_NLU_OUTPUT_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The string literals (JsonString, which repairs text that is not UTF-8)
// are the engine's own (lumen_support).
#include "support/Utf8Text.h"

namespace lumen::cli {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member. REQUIRES: inside an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view utf8);
  JsonWriter& Int(int64_t value);
  // Shortest text that reads back as the same double; NaN and infinities
  // (which JSON cannot hold) are written as null.
  JsonWriter& Double(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value already written as JSON text (an answer of support/AnswerJson.h).
  JsonWriter& Raw(std::string_view json);

  const std::string& text() const { return out_; }

 private:
  void BeforeValue();

  std::string out_;
  // One entry per open container: whether it already holds an element.
  std::vector<bool> hasElement_;
  bool afterKey_ = false;
};

// utf8 as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view utf8);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_JSON_WRITER_H_
