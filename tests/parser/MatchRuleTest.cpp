// The rule test on its own: the plain one (MatchRule, compiled at every
// call) and the engine's cached rule must answer alike.
#include <gtest/gtest.h>

#include <string>

#include "parser/RuleCache.h"
#include "regex/RegexError.h"

namespace lumen {
namespace {

TEST(MatchRule, WholeTextCaseSensitiveWithAlternation) {
  const struct {
    const char32_t* rule;
    const char32_t* text;
    bool matches;
  } cases[] = {
      {U"play <song>", U"play <song>", true},
      {U"play <song>", U"play <song> now", false},
      {U"play <song>", U"please play <song>", false},
      {U"play <song>.*", U"play <song> now", true},
      {U"Play <song>", U"play <song>", false},
      {U"(play|start) <song>", U"play <song>", true},
      {U"(play|start) <song>", U"start <song>", true},
      {U"(play|start) <song>", U"stop <song>", false},
      {U"a\\.b", U"a.b", true},  // literal rule: compared as text
      {U"a\\.b", U"axb", false},
      {U"<city>(的)?天气", U"<city>天气", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchRule(c.text, c.rule), c.matches) << "plain";
    EXPECT_EQ(CachedRule(c.rule).Matches(c.text), c.matches) << "cached";
  }
}

TEST(MatchRule, BadRuleRaisesAtEveryTest) {
  CachedRule bad(U"[");
  for (int round = 0; round < 3; ++round) {
    EXPECT_THROW(MatchRule(U"[", U"["), regex::RegexError);
    EXPECT_THROW(bad.Matches(U"["), regex::RegexError);
  }
}

// A rule checked when the engine is built answers and raises as one
// compiled on first use: the check keeps no compiled form, and the first
// match compiles it.
TEST(MatchRule, CheckedRuleAnswersAndRaisesAsUnchecked) {
  const struct {
    const char32_t* rule;
    bool compiles;
  } cases[] = {
      {U"(play|start) <song>( now)?", true},
      {U"play <song>", true},  // literal: always compiles, never checked
      {U"[", false},
      {U"a{2,1}", false},
      {U"(a", false},
      {U"x{1000}{1000}", false},  // past the repeat limit
  };
  const WString texts[] = {U"play <song>", U"start <song> now", U"[", U"aa", U"xx"};
  for (const auto& c : cases) {
    CachedRule checked(c.rule);
    checked.Check();
    CachedRule plain(c.rule);
    EXPECT_EQ(checked.Compiles(), c.compiles) << "checked";
    for (const WString& text : texts) {
      std::string checkedError;
      std::string plainError;
      bool checkedMatch = false;
      bool plainMatch = false;
      try {
        checkedMatch = checked.Matches(text);
      } catch (const regex::RegexError& e) {
        checkedError = e.what();
      }
      try {
        plainMatch = plain.Matches(text);
      } catch (const regex::RegexError& e) {
        plainError = e.what();
      }
      EXPECT_EQ(checkedMatch, plainMatch);
      EXPECT_EQ(checkedError, plainError);
      EXPECT_EQ(checkedError.empty(), c.compiles);
    }
    EXPECT_EQ(plain.Compiles(), c.compiles) << "plain";
  }
}

TEST(MatchRule, RunawayMatchRaisesInsteadOfStalling) {
  // Exponential backtracking, and no literal for a shortcut to refuse the
  // text on: the match limit stops it within milliseconds.
  const WString text = WString(28, U'a') + U"d";
  EXPECT_THROW(MatchRule(text, U"(a*)*[bc]"), regex::RegexLimitError);
  EXPECT_THROW(CachedRule(U"(a*)*[bc]").Matches(text), regex::RegexLimitError);
}

}  // namespace
}  // namespace lumen
