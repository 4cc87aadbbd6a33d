#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Utf8.h"
#include "common/regex/CompiledRegex.h"
#include "common/regex/RegexError.h"
#include "parser/RuleCache.h"

namespace lumen {
namespace {

std::vector<std::string> Spell(const std::vector<WString>& runs) {
  std::vector<std::string> out;
  for (const WString& run : runs) out.push_back(WideToUtf8(run));
  return out;
}

TEST(RequiredLiterals, ReadsOnlyWhatEveryMatchMustHold) {
  const struct {
    const char* rule;
    std::vector<std::string> runs;
  } cases[] = {
      {"play <song>.*", {"play <song>"}},
      {"ab+c", {"ab", "c"}},
      {"ab+?c", {"a", "c"}},           // stacked: (b+)? may be absent
      {"ab*c", {"a", "c"}},
      {"ab{2}c", {"a", "c"}},
      {"ab{2}+c", {"a", "c"}},
      {"(x|y)ab", {"ab"}},
      {"(q|a\\)bc)", {}},              // an escaped parenthesis keeps the depth
      {"a\\.b", {"a", "b"}},
      {"x|y", {}},
      {"a[bc]d", {}},
      {"^ab$", {"ab"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Spell(RequiredLiterals(Utf8ToWide(c.rule))), c.runs) << c.rule;
  }
}

// Property: whenever a rule matches a text, the text holds every run.
TEST(RequiredLiterals, NeverRejectsAMatchingText) {
  std::mt19937 rng(7);
  const std::string atoms[] = {"a", "b", "ab", "(a|b)", "(ab)", "\\(", "\\)", ".", "a?", "b*",
                               "a+", "b+?", "a{0,2}", "(a\\)|b)", "^", "$", "(", ")", "|"};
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
    const auto runs = RequiredLiterals(wide);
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
