// The rule test on its own: the plain one (MatchRule, compiled at every
// call) and the engine's cached rule must answer alike.
#include <gtest/gtest.h>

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

TEST(MatchRule, RunawayMatchRaisesInsteadOfStalling) {
  // Exponential backtracking, and no literal for a shortcut to refuse the
  // text on: the match limit stops it within milliseconds.
  const WString text = WString(28, U'a') + U"d";
  EXPECT_THROW(MatchRule(text, U"(a*)*[bc]"), regex::RegexLimitError);
  EXPECT_THROW(CachedRule(U"(a*)*[bc]").Matches(text), regex::RegexLimitError);
}

}  // namespace
}  // namespace lumen
