// Compact JSON text for the tool's machine-readable output.
//
// Every string is written as valid UTF-8 whatever it held: a byte sequence
// that is not UTF-8 (configuration names are kept as raw bytes, and the
// engine's conversion lets encoded surrogates through) becomes U+FFFD, so
// that a strict reader never rejects a line of ours.
#ifndef LUMEN_NLU_OUTPUT_JSON_WRITER_H_
#define LUMEN_NLU_OUTPUT_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// utf8 with every sequence that is not valid UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, values past U+10FFFF)
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view utf8);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_JSON_WRITER_H_
