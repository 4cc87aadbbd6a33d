// An intent's rules asked as one question (IntentRuleSet: literal lookup,
// joined alternations, first-character selection) against the plain loop
// run on std::wregex(extended): rules in list order, the first that matches
// the whole text answers yes, the first bad rule reached raises its error,
// and none matching answers no. Intents of the bundled configurations, then
// generated intents mixing good, bad and literal rules.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "parser/ExtendedOracle.h"
#include "parser/IntentRuleSet.h"
#include "parser/RuleCache.h"
#include "parser/RuleShapes.h"
#include "regex/RegexError.h"

namespace lumen::testing {
namespace {

// "yes", "no" or "error N".
using Answer = std::string;

std::string ErrorAnswer(int code) { return "error " + std::to_string(code); }

class PlainLoop {
 public:
  explicit PlainLoop(const std::vector<WString>& rules) {
    for (const WString& rule : rules) {
      Entry entry;
      try {
        entry.re.emplace(ToStd(rule), std::regex_constants::extended);
      } catch (const std::regex_error& e) {
        entry.error = static_cast<int>(e.code());
      }
      entries_.push_back(std::move(entry));
    }
  }

  Answer Ask(WStringView text) const {
    const std::wstring subject = ToStd(text);
    for (const Entry& entry : entries_) {
      if (!entry.re) return ErrorAnswer(entry.error);
      if (std::regex_match(subject, *entry.re)) return "yes";
    }
    return "no";
  }

 private:
  struct Entry {
    std::optional<std::wregex> re;
    int error = -1;
  };
  std::vector<Entry> entries_;
};

Answer AskSet(const IntentRuleSet& set, WStringView text) {
  try {
    return set.AnyMatches(text) ? "yes" : "no";
  } catch (const regex::RegexError& e) {
    return ErrorAnswer(static_cast<int>(e.code()));
  }
}

class SetRun {
 public:
  void Check(const std::vector<WString>& rules, const std::vector<WString>& subjects) {
    ++intents_;
    RuleCache cache;
    std::vector<const CachedRule*> cached;
    for (const WString& rule : rules) cached.push_back(cache.Get(rule));
    const IntentRuleSet set(cached);
    const PlainLoop reference(rules);
    for (const WString& subject : subjects) {
      ++cases_;
      const Answer expected = reference.Ask(subject);
      ++answers_[expected.substr(0, 5)];
      const Answer actual = AskSet(set, subject);
      if (actual == expected || ++failures_ > 40) continue;
      std::string ruleList;
      for (const WString& rule : rules) ruleList += "\n    " + Printable(rule);
      ADD_FAILURE() << "subject \"" << Printable(subject) << "\": std " << expected << ", set "
                    << actual << "\n  rules" << ruleList;
    }
  }

  void Report(const char* what) const {
    std::cout << what << ": " << intents_ << " intents, " << cases_ << " cases;";
    for (const auto& [answer, count] : answers_) std::cout << " " << answer << "=" << count;
    std::cout << "\n";
  }

 private:
  size_t intents_ = 0;
  size_t cases_ = 0;
  size_t failures_ = 0;
  std::map<std::string, size_t> answers_;
};

TEST(IntentRuleSetDifferentialTest, IntentsOfTheBundledConfigurations) {
  Rng rng(11);
  SetRun run;
  for (const std::vector<WString>& rules : BundledIntentRules()) {
    // Texts drawn from a few of the intent's rules, and near misses.
    std::vector<WString> subjects = {U""};
    for (size_t k = 0; k < rules.size() && subjects.size() < 60; k += 1 + rng.Below(4)) {
      WString witness;
      if (!WitnessWriter(rules[k], &rng).Write(&witness)) continue;
      subjects.push_back(witness);
      subjects.push_back(witness + U" ");
      if (!witness.empty()) subjects.push_back(witness.substr(1));
    }
    run.Check(rules, subjects);
  }
  run.Report("bundled intents");
}

// A rule that matches exactly text: the special characters escaped (a
// literal the set looks up rather than runs).
WString LiteralRuleFor(WStringView text) {
  WString rule;
  for (WChar c : text) {
    if (WStringView(U".[\\()*+?{|^$").find(c) != WStringView::npos) rule += U'\\';
    rule += c;
  }
  return rule;
}

// intents generated intents of minRules to maxRules rules each, with a few
// texts for each; a rule that does not compile is drawn again up to retries
// times.
void CheckGeneratedIntents(int intents, uint32_t minRules, uint32_t maxRules, int retries,
                           uint32_t ruleSeed, uint32_t textSeed, const char* what) {
  RuleGenerator generator(ruleSeed);
  Rng rng(textSeed);
  SetRun run;
  for (int n = 0; n < intents; ++n) {
    std::vector<WString> rules;
    std::vector<WString> subjects = {U""};
    const uint32_t count = minRules + rng.Below(maxRules - minRules + 1);
    for (uint32_t k = 0; k < count; ++k) {
      // Mostly good rules, so that a bad one sits among others.
      WString rule = generator.Rule();
      for (int retry = 0; retry < retries && !RunStdRule(rule, {}).accepted; ++retry)
        rule = generator.Rule();
      WString witness;
      if (WitnessWriter(rule, &rng).Write(&witness) && witness.size() <= 8)
        subjects.push_back(witness);
      if (rng.Chance(25)) {
        const WString text = generator.Subject();
        rule = LiteralRuleFor(text);
        subjects.push_back(text);
      }
      rules.push_back(std::move(rule));
    }
    for (int s = 0; s < 3; ++s) subjects.push_back(generator.Subject());
    run.Check(rules, subjects);
  }
  run.Report(what);
}

TEST(IntentRuleSetDifferentialTest, GeneratedIntents) {
  CheckGeneratedIntents(3000, 1, 8, 3, 21, 22, "generated intents");
}

// Intents of many rules, few of them bad.
TEST(IntentRuleSetDifferentialTest, GeneratedLargeIntents) {
  CheckGeneratedIntents(200, 12, 40, 50, 23, 24, "generated large intents");
}

// Rules without a stretch any match must hold all pass the stretch filter:
// past a few, the joined alternations answer (past 64 rules, more than
// one), then the first bad rule, if any, raises.
TEST(IntentRuleSetDifferentialTest, ManyRulesKeptByTheFilter) {
  SetRun run;
  for (size_t count : {17, 40, 70}) {
    for (bool bad : {false, true}) {
      std::vector<WString> rules;
      for (size_t k = 1; k <= count; ++k) {
        const std::string rule = "[a-z]{" + std::to_string(k) + "}";
        rules.emplace_back(rule.begin(), rule.end());
      }
      if (bad) rules.push_back(U"a(b");
      const std::vector<WString> subjects = {U"",
                                             U"abc",
                                             U"ab1",
                                             U"a(b",
                                             WString(count - 1, U'q'),
                                             WString(count, U'q'),
                                             WString(count + 1, U'q')};
      run.Check(rules, subjects);
    }
  }
  run.Report("rules kept by the filter");
}

}  // namespace
}  // namespace lumen::testing
