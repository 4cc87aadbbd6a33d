// The tool's JSON writer: the bytes of every kind of value it writes, next
// to what rapidjson::Writer writes for the same value (where the two differ
// is why the tool keeps a writer of its own), and the UTF-8 repair in front
// of every string.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "output/JsonWriter.h"

namespace lumen::cli {
namespace {

using Value = std::variant<int64_t, double, bool, std::nullptr_t, std::string>;

std::string Ours(const Value& value) {
  JsonWriter json;
  std::visit(
      [&json](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          json.Int(v);
        } else if constexpr (std::is_same_v<T, double>) {
          json.Double(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          json.Bool(v);
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
          json.Null();
        } else {
          json.String(v);
        }
      },
      value);
  return json.text();
}

// rapidjson::Writer as the tool would use it: strings repaired by ValidUtf8
// first (rapidjson copies bytes that are not UTF-8 as they are, or with
// kWriteValidateEncodingFlag refuses them). What it refuses to write shows
// as "(refused)".
std::string Rapidjson(const Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const bool written = std::visit(
      [&writer](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          return writer.Int64(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return writer.Double(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return writer.Bool(v);
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return writer.Null();
        } else {
          const std::string valid = ValidUtf8(v);
          return writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
        }
      },
      value);
  return written ? std::string(buffer.GetString(), buffer.GetSize()) : "(refused)";
}

struct ValueCase {
  const char* label;
  Value value;
  std::string ours;  // the bytes JsonWriter writes
  bool rapidjsonSame;
};

// Doubles are ratios (accuracy, precision, recall, F1) and mean latencies.
TEST(JsonWriter, ValuesAgainstRapidjson) {
  using std::string_literals::operator""s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ValueCase cases[] = {
      {"zero", int64_t{0}, "0", true},
      {"negative", int64_t{-42}, "-42", true},
      {"int64 max", std::numeric_limits<int64_t>::max(), "9223372036854775807", true},
      {"int64 min", std::numeric_limits<int64_t>::min(), "-9223372036854775808", true},
      {"ratio", 13.0 / 14.0, "0.9285714285714286", true},
      {"mean", 311.4, "311.4", true},
      {"a whole ratio", 1.0, "1", false},    // rapidjson: 1.0
      {"no hit at all", 0.0, "0", false},    // rapidjson: 0.0
      {"negative zero", -0.0, "-0", false},  // rapidjson: -0.0
      {"a whole mean", 123456.0, "123456", false},
      {"tiny ratio", 1e-4, "1e-04", false},  // rapidjson: 0.0001
      {"huge", 1e21, "1e+21", false},        // rapidjson: 1e21
      {"NaN", nan, "null", false},           // rapidjson refuses it
      {"infinity", inf, "null", false},
      {"minus infinity", -inf, "null", false},
      {"true", true, "true", true},
      {"false", false, "false", true},
      {"null", nullptr, "null", true},
      {"plain", "play imagine"s, "\"play imagine\"", true},
      {"quote and backslash", "a\"b\\c"s, R"("a\"b\\c")", true},
      {"slash as it is", "a/b"s, "\"a/b\"", true},
      {"named escapes", "\b\f\n\r\t"s, R"("\b\f\n\r\t")", true},
      {"NUL", "a\0b"s, R"("a\u0000b")", true},
      {"other controls", "\x01\x1f"s, R"("\u0001\u001f")", false},  // rapidjson: \u001F
      {"escape", "\x1b[31m"s, R"("\u001b[31m")", false},            // rapidjson: \u001B
      {"DEL", "a\x7f"s, R"("a\u007f")", false},                     // rapidjson: as it is
      {"non-ASCII as it is", "北京 café 🎵"s, "\"北京 café 🎵\"", true},
      {"encoded surrogate", "\xED\xA0\x80"s, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", true},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(Ours(c.value), c.ours) << c.label;
    if (c.rapidjsonSame) {
      EXPECT_EQ(Rapidjson(c.value), c.ours) << c.label;
    } else {
      EXPECT_NE(Rapidjson(c.value), c.ours) << c.label;
    }
  }
}

TEST(JsonWriter, ContainersAndKeysAsRapidjsonWritesThem) {
  JsonWriter ours;
  ours.BeginObject().Key("a").BeginArray().Int(1).BeginObject().Key("b").Null().EndObject();
  ours.BeginArray().EndArray().EndArray().Key("k\n").String("v").Key("e").BeginObject();
  ours.EndObject().EndObject();

  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> theirs(buffer);
  theirs.StartObject();
  theirs.Key("a");
  theirs.StartArray();
  theirs.Int64(1);
  theirs.StartObject();
  theirs.Key("b");
  theirs.Null();
  theirs.EndObject();
  theirs.StartArray();
  theirs.EndArray();
  theirs.EndArray();
  theirs.Key("k\n");
  theirs.String("v");
  theirs.Key("e");
  theirs.StartObject();
  theirs.EndObject();
  theirs.EndObject();

  EXPECT_EQ(ours.text(), R"({"a":[1,{"b":null},[]],"k\n":"v","e":{}})");
  EXPECT_EQ(ours.text(), buffer.GetString());
}

// Every sequence that is not UTF-8 becomes U+FFFD, one per byte that
// starts no valid sequence; the quoted text then reads back as JSON under a
// strict reader, as the repaired text.
TEST(JsonWriter, RepairsTextThatIsNotUtf8) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct RepairCase {
    const char* label;
    std::string text;
    std::string repaired;
  };
  const RepairCase cases[] = {
      {"ASCII", "play", "play"},
      {"edges of the valid ranges", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      {"a word holding an encoded high surrogate", "x\xED\xA0\x80y", "x" + r + r + r + "y"},
      {"an encoded low surrogate", "\xED\xBF\xBF", r + r + r},
      {"an encoded surrogate pair", "\xED\xA0\xBD\xED\xB5\x80", r + r + r + r + r + r},
      {"a five-byte form", "a\xF8\x88\x80\x80\x80", "a" + r + r + r + r + r},
      {"a six-byte form", "\xFC\x80\x80\x80\x80\xAF", r + r + r + r + r + r},
      {"overlong two bytes", "\xC0\xAF", r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"overlong four bytes", "\xF0\x80\x80\xAF", r + r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"stray continuation", "\x80z", r + "z"},
      {"lead without its continuation", "\xE4z", r + "z"},
      {"cut at the end", "\xE5\x8C\x97\xE4\xBA", "\xE5\x8C\x97" + r + r},
      {"bytes never in UTF-8", "\xFE\xFF", r + r},
  };
  for (const RepairCase& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.repaired) << c.label;
    JsonWriter json;
    json.BeginArray().String(c.text).EndArray();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.text().c_str());
    ASSERT_FALSE(document.HasParseError()) << c.label << ": " << json.text();
    EXPECT_EQ(std::string(document[0].GetString(), document[0].GetStringLength()), c.repaired)
        << c.label;
  }
}

}  // namespace
}  // namespace lumen::cli
