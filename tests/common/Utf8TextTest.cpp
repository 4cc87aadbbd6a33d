// The one strict UTF-8 validator and the one JSON string writer that the
// engine and the tool share (support/Utf8Text.h).
#include <gtest/gtest.h>

#include <string>

#include "support/Utf8Text.h"

namespace lumen {
namespace {

TEST(Utf8SequenceLength, TakesEveryBoundaryAndRefusesWhatIsNotStrict) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"a", 1},
      {std::string(1, '\0'), 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},          // U+0080, the first of two bytes
      {"\xDF\xBF", 2},          // U+07FF
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xED\x9F\xBF", 3},      // U+D7FF, below the surrogates
      {"\xEE\x80\x80", 3},      // U+E000, above them
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\x80", 0},              // a continuation byte as a lead
      {"\xC0\x80", 0},          // overlong forms
      {"\xC1\xBF", 0},
      {"\xE0\x9F\xBF", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xED\xA0\x80", 0},  // surrogates
      {"\xED\xBF\xBF", 0},
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xE2\x82", 0},      // cut short
      {"\xE2\x28\xA1", 0},  // a byte that does not continue
  };
  for (const auto& [text, length] : cases) {
    EXPECT_EQ(Utf8SequenceLength(text), length) << ::testing::PrintToString(text);
    EXPECT_EQ(IsValidUtf8(text), length == text.size()) << ::testing::PrintToString(text);
  }
  EXPECT_TRUE(IsValidUtf8("plain, 北京, \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("fine until \xC3"));
}

TEST(JsonString, EscapesControlsAndRepairsWhatIsNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1F\x7F", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"北京 \xF0\x9F\x98\x80", "\"北京 \xF0\x9F\x98\x80\""},
      // Each byte that starts no sequence is one U+FFFD; what follows stays.
      {"a\xFF"
       "b\xED\xA0\x80",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(JsonString(text), json) << ::testing::PrintToString(text);
  }
  EXPECT_EQ(ValidUtf8("a\xC3(b"), "a\xEF\xBF\xBD(b");
}

}  // namespace
}  // namespace lumen
