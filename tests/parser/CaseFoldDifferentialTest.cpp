// Case folding against std::wregex with icase, where the two agree: ASCII
// subjects under the classic locale. Unicode folding goes further (é/É,
// Σ/σ/ς, the Kelvin sign, Deseret; tests/engine/CaseInsensitiveTest.cpp),
// and [[:upper:]] / [[:lower:]] keep their members where std's icase makes
// them [[:alpha:]], and a back-reference compares exactly where std
// compares it without case; neither is among the cases here.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/Utf8.h"
#include "common/WideString.h"
#include "parser/RuleCache.h"
#include "regex/CompiledRegex.h"

namespace lumen {
namespace {

using regex::CaseMatching;

// Copies one code point into one wchar_t with no re-encoding, which keeps ASCII text unchanged
// whatever the width of wchar_t.
std::wstring ToStd(WStringView text) { return std::wstring(text.begin(), text.end()); }

// Both tests run over this list. The empty subject exercises the rules that can match nothing,
// such as "m?M?", and mixed-case entries such as "aB" catch folding applied to only one side. New
// entries must stay ASCII.
const std::vector<WString> kSubjects = {
    U"",       U"a",      U"A",      U"k",  U"K",   U"ab",    U"AB",    U"aB",  U"abc", U"ABC",
    U"xyz",    U"XyZ",    U"a1",     U"A1", U"-",   U"_",     U"z9",    U"Z9",  U"aaa", U"AaA",
    U"abab",   U"ABab",   U"q",      U"Q",  U"s s", U"S S",   U"b-c",   U"B-C", U"[a]", U"<a>",
    U"play x", U"PLAY X", U"Play x", U"m",  U"M",   U"hello", U"HeLLo", U"3",   U" ",   U"aZ",
};

TEST(CaseFoldDifferential, RulesAgreeWithStdIcaseOnAscii) {
  // Folding has to reach inside negations and ranges: "[^k]" must refuse "K" as well as "k", while
  // "[[.A.]-c]+" runs from 0x41 to 0x63 and so also takes "_" (0x5F).
  const std::vector<WString> rules = {
      U"a",
      U"A",
      U"ab",
      U"aB|c",
      U"[a-c]+",
      U"[A-C]+",
      U"[^a]",
      U"[^A-Z]",
      U"[^k]",
      U"[x-zX]*",
      U"a*b?c",
      U"(ab)+",
      U"(Ab){2}",
      U"k",
      U"[[:digit:]]",
      U"[[:alpha:]][0-9]",
      U"[[=a=]]+",
      U"[[.A.]-c]+",
      U"[[:space:]]",
      U".*",
      U"h.*o",
      U"HELLO",
      U"play .",
      U"PLAY [a-z]",
      U"[^[:alnum:]]",
      U"s s",
      U"[-B]-C",
      U"\\[A]",
      U"(a|B)*",
      U"q|Q",
      U"[_a-z]",
      U"m?M?",
      U"[^ab]B",
      U"[[:alnum:]_]+",
  };
  for (const WString& rule : rules) {
    // std::wregex throws on syntax it cannot parse, so each rule must be valid POSIX extended
    // syntax.
    const std::wregex std(ToStd(rule),
                          std::regex_constants::extended | std::regex_constants::icase);
    const auto compiled =
        regex::CompiledRegex::CompileExtendedFullMatch(rule, CaseMatching::kFolded);
    // One object answers every subject in turn, so an answer that depended on an earlier subject
    // would show up as a disagreement.
    const CachedRule cached(rule, CaseMatching::kFolded);
    for (const WString& subject : kSubjects) {
      const bool expected = std::regex_match(ToStd(subject), std);
      EXPECT_EQ(compiled.FullMatch(subject), expected)
          << WideToUtf8(rule) << " on \"" << WideToUtf8(subject) << "\"";
      EXPECT_EQ(cached.Matches(subject), expected)
          << WideToUtf8(rule) << " (cached) on \"" << WideToUtf8(subject) << "\"";
    }
  }
}

TEST(CaseFoldDifferential, PatternsAgreeWithStdIcaseOnAscii) {
  // These need the ECMAScript grammar: escapes, lookahead and "(?:" groups. "\\x41" names "A" and
  // must also find "a".
  const std::vector<WString> patterns = {
      U"a",         U"AB",     U"[a-c]+", U"[^k]",     U"\\d+K",          U"\\w+",
      U"\\W",       U"[^\\d]", U"a(?=B)", U"\\bX",     U"[[:alpha:]]+",   U"x|Y|z",
      U"[\\s_A-C]", U"Hel+o",  U"\\x41",  U"\\u0062+", U"[^\\x61-\\x63]", U"(?:aB)*c",
  };
  for (const WString& pattern : patterns) {
    const std::wregex std(ToStd(pattern),
                          std::regex_constants::ECMAScript | std::regex_constants::icase);
    const auto compiled = regex::CompiledRegex::CompileEcmaScript(pattern, CaseMatching::kFolded);
    for (const WString& subject : kSubjects) {
      std::wsmatch m;
      // The match results keep iterators into the searched string, so it needs a name and must
      // outlive the reads of m below.
      const std::wstring text = ToStd(subject);
      const bool expected = std::regex_search(text, m, std);
      regex::MatchSpan span;
      const bool found = compiled.Search(subject, &span);
      // Stops the test on a mismatch, so the positions below are read only when both engines found
      // a match.
      ASSERT_EQ(found, expected) << WideToUtf8(pattern) << " on \"" << WideToUtf8(subject) << "\"";
      if (found) {
        // "\\bX" on "play x" starts at 5 in both.
        EXPECT_EQ(span.start, static_cast<size_t>(m.position(0))) << WideToUtf8(pattern);
        // The end is exclusive, and lookahead text is not counted: "a(?=B)" on "abc" gives 0 to 1,
        // length 1.
        EXPECT_EQ(span.end - span.start, static_cast<size_t>(m.length(0))) << WideToUtf8(pattern);
      }
    }
  }
}

}  // namespace
}  // namespace lumen
