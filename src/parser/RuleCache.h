// Intent rules compiled at most once per engine.
//
// A rule behaves as if compiled at every test. The engine's build learns
// whether each rule compiles (Check: PCRE2's compiler without JIT, keeping
// nothing and reporting nothing, so building an engine never fails on a bad
// rule, and a rule no query reaches is never reported); its compiled form
// is made when a query first reaches it, and a rule that failed to compile
// raises its error again at every test that reaches it. The first test
// compiles under a lock; every later test reads the outcome through one
// atomic load, so concurrent queries take no lock once a rule is compiled.
#ifndef LUMEN_PARSER_RULE_CACHE_H_
#define LUMEN_PARSER_RULE_CACHE_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/WideString.h"
#include "regex/CompiledRegex.h"
#include "regex/RuleSummary.h"

namespace lumen {

class CachedRule {
 public:
  // Reads the rule's summary (the translator's parse, no compiling). Under
  // CaseMatching::kFolded the rule matches regardless of case, its
  // placeholders exactly (regex/CaseFolding.h).
  explicit CachedRule(WString pattern,
                      regex::CaseMatching caseMatching = regex::CaseMatching::kExact);
  CachedRule(const CachedRule&) = delete;
  CachedRule& operator=(const CachedRule&) = delete;

  // True when the rule matches the whole text. Throws regex::RegexError when
  // the rule does not compile, regex::RegexLimitError when the match runs
  // past the regex limits.
  bool Matches(WStringView text) const;
  // The same for a text the caller knows to hold every stretch of
  // RequiredLiterals(*summary()) (IntentRuleSet's stretch filter): the
  // search for them is left out. The rule still compiles on first use and
  // raises as Matches does.
  bool MatchesHoldingRequired(WStringView text) const;

  const WString& pattern() const { return pattern_; }

  // The one text the rule matches when it can match only one
  // (RuleSummary::literalText); such a rule is never compiled, and always
  // compiles. Empty for every other rule. Under case folding a text
  // matches it when their regex::LiteralKey is the same (literalKey()).
  const std::optional<WString>& literalText() const;
  // What a literal rule's text is compared by: the text itself, or under
  // case folding its LiteralKey. REQUIRES: literalText() is not empty.
  const WString& literalKey() const { return folded_ ? *literalKey_ : *summary_->literalText; }
  bool folded() const { return folded_; }

  // What the rule's parse tells without compiling it; empty when the rule
  // does not parse, and then it never compiles. In a rule cache, its
  // required stretches are let go once its users have read them
  // (RuleCache::Registered). Only true of the rule's
  // matches once the rule is known to compile: a caller may use it to
  // skip a rule only after Compiles() returned true.
  const std::optional<regex::RuleSummary>& summary() const { return summary_; }

  // Learns whether the rule compiles, keeping no compiled form (the
  // translation and PCRE2's compiler without JIT): a later Compiles()
  // answers without compiling, and the first match compiles it for good.
  // Raises and prints nothing. Not concurrently with any other call: for
  // the engine's build.
  void Check();

  // Compiles the rule unless its outcome is known; true when it compiles.
  // Lets a caller learn which rules are bad without testing them (nothing
  // is raised or printed here).
  bool Compiles() const;

  // Compiles a rule known or found to compile, as its first match would;
  // raises nothing. For a thread that prepares the engine.
  void Warm() const;

  // The PCRE2 form of a rule that compiles, for matchers that join rules;
  // compiles it first when needed.
  // REQUIRES: Compiles() returned true and literalText() is empty.
  const WString& pcre2Pattern() const;

 private:
  // kChecked: known to compile (Check), not compiled yet.
  enum State : int { kUnknown, kChecked, kCompiled, kFailed };
  void Compile() const;
  // Compiles the rule unless that was done; throws its error when it does
  // not compile.
  void EnsureCompiled() const;

  WString pattern_;
  bool folded_;
  std::optional<regex::RuleSummary> summary_;
  // Under case folding only: the exact text is its own key.
  std::unique_ptr<WString> literalKey_;
  // Stretches of text every match must contain (from the summary). A text
  // lacking one is rejected without running the pattern, but only once the
  // rule is known to compile, so a bad rule still fails every test. Folded
  // under case folding.
  std::vector<WString> required_;
  mutable std::atomic<int> state_{kUnknown};
  mutable std::optional<regex::CompiledRegex> compiled_;
  mutable std::unique_ptr<regex::RegexError> error_;  // set when it does not compile
  uint32_t users_ = 0;  // the users (RuleCache::Get) still to read the summary's stretches
  friend class RuleCache;
};

// The distinct rules of one engine, by pattern text.
class RuleCache {
 public:
  explicit RuleCache(regex::CaseMatching caseMatching = regex::CaseMatching::kExact)
      : caseMatching_(caseMatching) {}
  // The entry for pattern, created (not compiled) on first request.
  const CachedRule* Get(const WString& pattern);
  // Checks every entry (CachedRule::Check); returns how many are not
  // literal.
  size_t CheckAll();
  // Called once for each time Get returned rule, when its user has read
  // the required stretches of its summary: after the last, the summary
  // keeps none (RuleSummary::required is then empty).
  void Registered(const CachedRule* rule);

 private:
  regex::CaseMatching caseMatching_;
  // Keyed by each entry's own pattern: the text is kept once.
  std::unordered_map<WStringView, std::unique_ptr<CachedRule>, WideTextHash, std::equal_to<>>
      rules_;
};

// The stretches every match of a rule with this summary contains: the
// one-stretch clauses that all alternatives of its required stretches hold.
std::vector<WString> RequiredLiterals(const regex::RuleSummary& summary);

// The reference form of one rule test, kept for tests: compiled now,
// discarded after, no shortcut. The pipeline uses CachedRule (and
// IntentRuleSet for an intent's rules) instead; tests/parser/MatchRuleTest.cpp
// holds the two to the same answers.
bool MatchRule(WStringView taggedQuery, WStringView pattern,
               regex::CaseMatching caseMatching = regex::CaseMatching::kExact);

}  // namespace lumen

#endif  // LUMEN_PARSER_RULE_CACHE_H_
