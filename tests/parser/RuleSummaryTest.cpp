// The summary of a rule (RuleSummary: literal text, first characters,
// nullable, required stretches, placeholders) from the translator's parse:
// what it says for the shapes the shortcuts rely on, that it refuses
// exactly what the translation refuses, and that it never rules out a text
// the compiled rule matches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Utf8.h"
#include "parser/RuleShapes.h"
#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"
#include "regex/RuleSummary.h"
#include "regex/Translate.h"
#include "support/Printable.h"
#include "support/Rng.h"

namespace lumen::testing {
namespace {

using regex::PlaceholderList;
using regex::RuleSummary;
using regex::SummarizeExtended;

// "ab,cd" for a clause, "[ab,cd x]" for a conjunction, alternatives joined
// by " | ".
std::string Spell(const regex::RequiredStretches& required) {
  std::string out;
  for (const regex::StretchConjunction& clauses : required) {
    if (!out.empty()) out += " | ";
    out += "[";
    for (size_t c = 0; c < clauses.size(); ++c) {
      if (c > 0) out += " ";
      for (size_t s = 0; s < clauses[c].size(); ++s) {
        out += (s > 0 ? "," : "") + WideToUtf8(clauses[c][s]);
      }
    }
    out += "]";
  }
  return out;
}

std::string Firsts(const RuleSummary& summary) {
  if (summary.anyFirst) return "any";
  return WideToUtf8(WString(summary.firstChars.begin(), summary.firstChars.end()));
}

TEST(RuleSummary, ReadsTheShapesTheShortcutsUse) {
  const struct {
    const char* rule;
    const char* literal;  // nullptr: none
    const char* first;
    bool nullable;
    const char* required;
  } cases[] = {
      {"play <song>", "play <song>", "p", false, ""},
      {"a\\.b\\*", "a.b*", "a", false, ""},
      {"(play) (<song>)", "play <song>", "p", false, ""},
      {"a]b}c", "a]b}c", "a", false, ""},  // ] and } are ordinary outside their constructs
      {"ab{0}c", "ac", "a", false, ""},    // b{0} is the empty text
      {"", "", "", true, ""},
      {"()", "", "", true, ""},
      {"^ab$", nullptr, "a", false, "[ab]"},  // assertions: no literal
      {"ab+c", nullptr, "a", false, "[ab bc]"},
      {"ab*c", nullptr, "a", false, "[a c]"},
      {"ab+?c", nullptr, "a", false, "[a c]"},  // (b+)? may be absent
      {"x(ab)+y", nullptr, "x", false, "[xab aby]"},
      {"a{4294967296}b", "b", "b", false, ""},  // the count wraps to 0: a{0}
      // Alternatives at the top stay apart; inside a sequence an alternation
      // is one clause.
      {"what <a>|(tell <a>)", nullptr, "tw", false, "[what <a>] | [tell <a>]"},
      {"(what|tell) <a>", nullptr, "tw", false, "[what,tell  <a>]"},
      {"x(what|tell) <a>", nullptr, "x", false, "[what,tell  <a> x]"},
      {"(ab|c)d", nullptr, "ac", false, "[ab,c d]"},
      {"(a|)b", nullptr, "ab", false, "[b]"},
      {"(a|)|b", nullptr, "ab", true, ""},  // an empty alternative requires nothing
      {"a*b?", nullptr, "ab", true, ""},
      {".b", nullptr, "any", false, "[b]"},
      {"[xy]zz", nullptr, "any", false, "[zz]"},
      {"(a*)?<b>", nullptr, "<a", false, "[<b>]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const RuleSummary summary = SummarizeExtended(Utf8ToWide(c.rule));
    if (c.literal == nullptr) {
      EXPECT_FALSE(summary.literalText);
    } else {
      ASSERT_TRUE(summary.literalText);
      EXPECT_EQ(WideToUtf8(*summary.literalText), c.literal);
    }
    EXPECT_EQ(Firsts(summary), c.first);
    EXPECT_EQ(summary.nullable, c.nullable);
    EXPECT_EQ(Spell(summary.required), c.required);
  }
}

TEST(RuleSummary, PlaceholdersAreSpelledOutInConsecutiveCharacters) {
  const struct {
    const char* rule;
    std::vector<std::string> names;
    bool onlySpelled;
  } cases[] = {
      {"play <song> by <artist>", {"song", "artist"}, true},
      {"<a> and <a>", {"a"}, true},  // each once
      {"(<city>|<town>) weather", {"city", "town"}, true},
      {"<city>?", {"city"}, true},  // the quantifier follows the whole name
      {"<<x>", {"x"}, true},        // a later '<' starts again
      {"<>", {""}, true},
      {"<ci(ty)>", {}, true},  // a group between: no name
      {"<a|b>", {}, true},
      {"[<a>]x", {}, false},       // inside a bracket: no name
      {"<a\\.b>", {"a.b"}, true},  // an escape is its character
      {"what.is", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const RuleSummary summary = SummarizeExtended(Utf8ToWide(c.rule), PlaceholderList::kRead);
    std::vector<std::string> names;
    for (const WString& name : summary.placeholders) names.push_back(WideToUtf8(name));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(summary.onlySpelledChars, c.onlySpelled);
    EXPECT_TRUE(SummarizeExtended(Utf8ToWide(c.rule)).placeholders.empty()) << "left out";
  }
}

// The summary refuses a rule exactly where the translation does, with the
// same category and message: generated rules, the bundled ones, and the
// layer's own limits.
TEST(RuleSummary, RefusesExactlyWhatTheTranslationRefuses) {
  std::vector<WString> rules = BundledRules();
  RuleGenerator generator(31);
  for (int n = 0; n < 20000; ++n) rules.push_back(generator.Rule());
  rules.push_back(WString(99'996, U'a'));  // the largest plain rule std accepts
  rules.push_back(WString(99'997, U'a'));  // one state too many
  rules.push_back(WString(50'000, U'a') + U"\\d");
  rules.push_back(U"a{65536}");
  WString nested;
  for (int i = 0; i <= regex::kMaxNesting; ++i) nested = U"(a|" + nested + U")";
  rules.push_back(nested);
  size_t refused = 0;
  for (const WString& rule : rules) {
    std::string translated = "accepted";
    std::string summarized = "accepted";
    try {
      (void)regex::TranslateExtended(rule);
    } catch (const regex::RegexError& e) {
      translated = std::to_string(static_cast<int>(e.code())) + " " + e.what();
      ++refused;
    }
    try {
      (void)SummarizeExtended(rule, PlaceholderList::kRead);
    } catch (const regex::RegexError& e) {
      summarized = std::to_string(static_cast<int>(e.code())) + " " + e.what();
    }
    ASSERT_EQ(summarized, translated) << Printable(rule.substr(0, 80));
  }
  EXPECT_GT(refused, 1000u);
}

// Whenever the compiled rule matches a text, the summary admits it: the
// literal text is that text, the first character is listed, the empty text
// only where nullable, and some alternative's clauses all hold.
TEST(RuleSummary, NeverRulesOutAMatchingText) {
  RuleGenerator generator(41);
  Rng rng(42);
  size_t checked = 0;
  for (int n = 0; n < 20000; ++n) {
    const WString rule = generator.Rule();
    std::optional<regex::CompiledRegex> compiled;
    try {
      compiled.emplace(regex::CompiledRegex::CompileExtendedFullMatch(rule));
    } catch (const regex::RegexError&) {
      continue;
    }
    const RuleSummary summary = SummarizeExtended(rule);
    std::vector<WString> subjects = {U"", generator.Subject(), generator.Subject()};
    WString witness;
    if (WitnessWriter(rule, &rng).Write(&witness)) subjects.push_back(witness);
    if (summary.literalText) subjects.push_back(*summary.literalText);
    for (const WString& text : subjects) {
      bool matches = false;
      try {
        matches = compiled->FullMatch(text);
      } catch (const regex::RegexLimitError&) {
        continue;
      }
      const std::string where = Printable(rule) + " on \"" + Printable(text) + "\"";
      if (summary.literalText) {
        ASSERT_EQ(matches, text == *summary.literalText) << where;
      }
      if (!matches) continue;
      ++checked;
      if (text.empty()) {
        ASSERT_TRUE(summary.nullable) << where;
      } else if (!summary.anyFirst) {
        ASSERT_TRUE(
            std::binary_search(summary.firstChars.begin(), summary.firstChars.end(), text.front()))
            << where;
      }
      if (summary.required.empty()) continue;
      bool someAlternative = false;
      for (const regex::StretchConjunction& clauses : summary.required) {
        bool all = true;
        for (const regex::StretchClause& clause : clauses) {
          bool any = false;
          for (const WString& stretch : clause) any = any || text.find(stretch) != WString::npos;
          all = all && any;
        }
        someAlternative = someAlternative || all;
      }
      ASSERT_TRUE(someAlternative) << where << ": " << Spell(summary.required);
    }
  }
  EXPECT_GT(checked, 5000u);
}

}  // namespace
}  // namespace lumen::testing
