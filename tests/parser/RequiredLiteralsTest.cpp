#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/Utf8.h"
#include "parser/RuleCache.h"
#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"
#include "regex/RuleSummary.h"

namespace lumen {
namespace {

std::vector<std::string> Spell(const std::vector<WString>& runs) {
  std::vector<std::string> out;
  for (const WString& run : runs) out.push_back(WideToUtf8(run));
  return out;
}

std::vector<WString> RequiredOf(const WString& rule) {
  return RequiredLiterals(regex::SummarizeExtended(rule));
}

// The stretches CachedRule checks before it runs a rule that is not
// literal: those every alternative of the rule's summary requires.
TEST(RequiredLiterals, ReadsOnlyWhatEveryMatchMustHold) {
  const struct {
    const char* rule;
    std::vector<std::string> runs;
  } cases[] = {
      {"play <song>.*", {"play <song>"}},
      {"ab+c", {"ab", "bc"}},  // b+ starts and ends with b
      {"ab+?c", {"a", "c"}},   // stacked: (b+)? may be absent
      {"ab*c", {"a", "c"}},
      {"ab{2}c", {"ab", "bc"}},
      {"ab{2}+c", {"ab", "bc"}},
      {"ab{0}c.*", {"ac"}},  // b{0} is the empty text
      {"(x|y)ab", {"ab"}},
      {"(q|a\\)bc)", {}},  // an escaped parenthesis keeps the depth
      {"(ab|abc)d", {"d"}},
      {"(xab|yab)", {}},     // each alternative on its own, nothing common
      {"a\\.b.*", {"a.b"}},  // an escape is its character
      {"x|y", {}},
      {"a[bc]d", {"a", "d"}},
      {"^ab$", {"ab"}},
      {"a(bc)d$", {"abcd"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Spell(RequiredOf(Utf8ToWide(c.rule))), c.runs) << c.rule;
  }
}

// Property: whenever a rule matches a text, the text holds every run.
TEST(RequiredLiterals, NeverRejectsAMatchingText) {
  std::mt19937 rng(7);
  const std::string atoms[] = {"a", "b",  "ab", "(a|b)", "(ab)", "\\(",    "\\)",
                               ".", "a?", "b*", "a+",    "b+?",  "a{0,2}", "(a\\)|b)",
                               "^", "$",  "(",  ")",     "|"};
  int checked = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string rule;
    const int parts = 1 + static_cast<int>(rng() % 6);
    for (int p = 0; p < parts; ++p) rule += atoms[rng() % std::size(atoms)];
    const WString wide = Utf8ToWide(rule);
    std::optional<regex::CompiledRegex> compiled;
    try {
      compiled.emplace(regex::CompiledRegex::CompileExtendedFullMatch(wide));
    } catch (const regex::RegexError&) {
      continue;
    }
    const auto runs = RequiredOf(wide);
    for (int t = 0; t < 8; ++t) {
      WString text;
      const int length = static_cast<int>(rng() % 7);
      for (int k = 0; k < length; ++k) text.push_back(U"ab()"[rng() % 4]);
      if (!compiled->FullMatch(text)) continue;
      ++checked;
      for (const WString& run : runs) {
        ASSERT_NE(text.find(run), WString::npos) << rule << " on " << WideToUtf8(text);
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace lumen
