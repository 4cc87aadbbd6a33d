#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/Utf8.h"

namespace lumen {
namespace {

struct DecodeCase {
  const char* label;
  std::string utf8;
  WString wide;
};

TEST(Utf8ToWide, DecodesEveryAcceptedForm) {
  const DecodeCase cases[] = {
      {"empty", "", U""},
      {"ascii", "play", U"play"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE5\x8C\x97\xE4\xBA\xAC", U"北京"},
      {"four bytes is one unit", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"the shortest forms of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
       U"\u0080\u0800\U00010000"},
      {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", U"\uD7FF\uE000"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       U"\uFEFFa"},
      {"embedded NUL kept", std::string("a\0b", 3), WString(U"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.label;
  }
}

TEST(Utf8ToWide, RejectsMalformedInputWithBadConversion) {
  const std::pair<const char*, std::string> cases[] = {
      {"stray continuation", "\x80"},
      {"continuation lead", "a\xBF"},
      {"cut-off two bytes", "\xC3"},
      {"cut-off four bytes", "\xF0\x9F\x98"},
      {"bad continuation", "\xE5\x41\x97"},
      {"ascii where continuation expected", "\xC3(a"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"five-byte large value", "\xF8\x88\x80\x80\x80"},
      {"six-byte large value", "\xFD\xBF\xBF\xBF\xBF\xBF"},
      // Overlong forms, surrogates and the lead bytes no UTF-8 uses.
      {"overlong two-byte NUL", std::string("\xC0\x80", 2)},
      {"overlong two-byte letter", "\xC1\xA1"},
      {"overlong slash", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
      {"encoded high surrogate", "\xED\xA0\x80"},
      {"encoded low surrogate", "\xED\xBF\xBF"},
      {"five-byte overlong", "\xF8\x80\x80\x81\x81"},
      {"six-byte overlong", "\xFC\x80\x80\x80\x81\x81"},
      {"lead FE", "\xFE\x80\x80\x80\x81\x81"},
  };
  for (const auto& [label, bytes] : cases) {
    try {
      (void)Utf8ToWide(bytes);
      ADD_FAILURE() << label << ": no error";
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "bad conversion") << label;
    }
  }
}

TEST(WideToUtf8, EncodesEachUnitOnItsOwn) {
  EXPECT_EQ(WideToUtf8(U""), "");
  EXPECT_EQ(WideToUtf8(U"a\u00E9北"), "a\xC3\xA9\xE5\x8C\x97");
  EXPECT_EQ(WideToUtf8(U"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(WString(1, static_cast<WChar>(0xD800))), "\xED\xA0\x80");
  EXPECT_EQ(WideToUtf8(WString(1, U'\0')), std::string(1, '\0'));
  EXPECT_EQ(WideToUtf8(WString(1, static_cast<WChar>(0x7FFFFFFF))), "\xEF\xBF\xBD");
}

TEST(Utf8RoundTrip, ShortestFormsSurviveBothDirections) {
  // Every code point at each encoding-length boundary, and a sample between;
  // a surrogate is encoded but does not read back.
  for (uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u,
                      0x10FFFFu, 0x4E2Du, 0x1F600u}) {
    const WString wide(1, static_cast<WChar>(cp));
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide) << std::hex << cp;
  }
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp += 97) {
    const WString wide(1, static_cast<WChar>(cp));
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      EXPECT_THROW((void)Utf8ToWide(WideToUtf8(wide)), std::range_error) << std::hex << cp;
    } else {
      ASSERT_EQ(Utf8ToWide(WideToUtf8(wide)), wide) << std::hex << cp;
    }
  }
}

}  // namespace
}  // namespace lumen
