// The classic-locale tables against the standard library's own wide regular
// expressions, which are what the tables stand in for.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "regex/ClassicLocale.h"

namespace lumen::regex {
namespace {

bool InRanges(const RangeList& ranges, WChar c) {
  for (const CodeRange& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

std::wstring ToStd(WStringView text) { return std::wstring(text.begin(), text.end()); }

// Code points worth checking: all of ASCII and Latin-1, and a few beyond.
std::vector<WChar> SampleCodePoints() {
  std::vector<WChar> points;
  for (WChar c = 0; c < 0x100; ++c) points.push_back(c);
  for (WChar c : {0x0100u, 0x0130u, 0x017Fu, 0x0660u, 0x2028u, 0x3000u, 0x4E2Du, 0xFF10u, 0xFF21u,
                  0x1D7CEu, 0x10FFFFu}) {
    points.push_back(c);
  }
  return points;
}

TEST(ClassicLocaleTest, NamedClassesAgreeWithStdInAnyCase) {
  const WStringView names[] = {U"d",     U"w",     U"s",     U"alnum", U"alpha",
                               U"blank", U"cntrl", U"digit", U"graph", U"lower",
                               U"print", U"punct", U"space", U"upper", U"xdigit"};
  for (WStringView name : names) {
    for (const WString& spelling : {WString(name), [&] {
                                      WString upper(name);
                                      for (WChar& c : upper)
                                        c = (c >= U'a' && c <= U'z') ? c - 32 : c;
                                      return upper;
                                    }()}) {
      RangeList ranges;
      ASSERT_TRUE(LookupClassRanges(spelling, &ranges));
      const std::wregex reference(L"[[:" + ToStd(spelling) + L":]]");
      for (WChar c : SampleCodePoints()) {
        EXPECT_EQ(InRanges(ranges, c),
                  std::regex_match(std::wstring(1, static_cast<wchar_t>(c)), reference))
            << "class " << std::string(spelling.begin(), spelling.end()) << " at U+" << std::hex
            << static_cast<unsigned>(c);
      }
    }
  }
  RangeList untouched;
  EXPECT_FALSE(LookupClassRanges(U"word", &untouched));
  EXPECT_FALSE(LookupClassRanges(U"ascii", &untouched));
  EXPECT_TRUE(untouched.empty());
}

TEST(ClassicLocaleTest, CollatingNamesAgreeWithStd) {
  // Every name std accepts for 0x00-0x7F, found by asking std::wregex which
  // single character each bracket matches; plus spellings it rejects.
  const char* const rejected[] = {
      "BEL",   "hyphen-minus", "full-stop", "solidus", "low-line", "left-brace",
      "SPACE", "nul",          "0",         "-",       "ab",       ""};
  for (const char* name : rejected) {
    WString wide(name, name + std::char_traits<char>::length(name));
    WChar c = 0;
    EXPECT_FALSE(LookupCollatingElement(wide, &c)) << name;
    EXPECT_THROW(std::wregex(L"[[." + ToStd(wide) + L".]]"), std::regex_error) << name;
  }
  const char* const accepted[] = {"NUL",        "alert",      "tab",
                                  "IS1",        "space",      "hyphen",
                                  "zero",       "nine",       "left-square-bracket",
                                  "circumflex", "underscore", "left-curly-bracket",
                                  "tilde",      "DEL",        "a",
                                  "Z"};
  for (const char* name : accepted) {
    WString wide(name, name + std::char_traits<char>::length(name));
    WChar c = 0xFFFF;
    ASSERT_TRUE(LookupCollatingElement(wide, &c)) << name;
    const std::wregex reference(L"[[." + ToStd(wide) + L".]]");
    for (WChar probe = 0; probe < 0x80; ++probe) {
      EXPECT_EQ(probe == c,
                std::regex_match(std::wstring(1, static_cast<wchar_t>(probe)), reference))
          << name << " at " << static_cast<unsigned>(probe);
    }
  }
}

TEST(ClassicLocaleTest, EquivalenceClassesAgreeWithStd) {
  for (const char* name : {"a", "Q", "one", "underscore", "space", "NUL"}) {
    WString wide(name, name + std::char_traits<char>::length(name));
    WChar c = 0;
    ASSERT_TRUE(LookupCollatingElement(wide, &c)) << name;
    const RangeList ranges = EquivalenceClass(c);
    const std::wregex reference(L"[[=" + ToStd(wide) + L"=]]");
    for (WChar probe : SampleCodePoints()) {
      EXPECT_EQ(InRanges(ranges, probe),
                std::regex_match(std::wstring(1, static_cast<wchar_t>(probe)), reference))
          << name << " at " << static_cast<unsigned>(probe);
    }
  }
}

TEST(ClassicLocaleTest, RangeHelpers) {
  EXPECT_EQ(EmitRanges(NormalizeRanges({{U'c', U'e'}, {U'a', U'b'}, {U'x', U'x'}, {U'd', U'f'}})),
            U"[\\x{61}-\\x{66}\\x{78}]");
  EXPECT_EQ(EmitRanges({}), U"(?!)");
  EXPECT_EQ(EmitRanges(ComplementRanges({})), U"[\\x{0}-\\x{10ffff}]");
  EXPECT_TRUE(ComplementRanges({{0, kMaxCodePoint}}).empty());
  const RangeList notDigit = ComplementRanges({{U'0', U'9'}});
  ASSERT_EQ(notDigit.size(), 2u);
  EXPECT_EQ(notDigit[0].last, WChar(U'0' - 1));
  EXPECT_EQ(notDigit[1].first, WChar(U'9' + 1));
  EXPECT_EQ(notDigit[1].last, kMaxCodePoint);
}

}  // namespace
}  // namespace lumen::regex
