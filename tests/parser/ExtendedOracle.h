// Runs one intent rule over a few subjects twice: with the standard
// library's std::wregex(extended) and regex_match (the reference the rule
// layer is measured against), and with the rule layer itself. The layer is
// read two ways: the translation compiled directly (CompileExtendedFullMatch)
// and the engine's cached rule, whose literal shortcut and required-literal
// prefilter must not change an answer either.
#ifndef LUMEN_TESTS_PARSER_EXTENDED_ORACLE_H_
#define LUMEN_TESTS_PARSER_EXTENDED_ORACLE_H_

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/WideString.h"
#include "parser/RuleCache.h"
#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"
#include "support/Printable.h"

namespace lumen::testing {

struct RuleOutcome {
  bool accepted = false;
  int error = -1;             // std::regex_constants::error_type value when rejected
  std::vector<bool> matches;  // whole-text match, per subject
  bool operator==(const RuleOutcome&) const = default;
};

inline std::wstring ToStd(WStringView text) { return std::wstring(text.begin(), text.end()); }

// std::wregex(extended), classic locale, regex_match with default flags.
inline RuleOutcome RunStdRule(WStringView rule, const std::vector<WString>& subjects) {
  RuleOutcome outcome;
  std::wregex re;
  try {
    re.assign(ToStd(rule), std::regex_constants::extended);
  } catch (const std::regex_error& e) {
    outcome.error = static_cast<int>(e.code());
    return outcome;
  }
  outcome.accepted = true;
  for (const WString& subject : subjects)
    outcome.matches.push_back(std::regex_match(ToStd(subject), re));
  return outcome;
}

// The translation compiled for whole-text matching.
inline RuleOutcome RunCompiledRule(WStringView rule, const std::vector<WString>& subjects) {
  RuleOutcome outcome;
  std::optional<regex::CompiledRegex> compiled;
  try {
    compiled.emplace(regex::CompiledRegex::CompileExtendedFullMatch(rule));
  } catch (const regex::RegexError& e) {
    outcome.error = static_cast<int>(e.code());
    return outcome;
  }
  outcome.accepted = true;
  for (const WString& subject : subjects) outcome.matches.push_back(compiled->FullMatch(subject));
  return outcome;
}

// The engine's cached rule. A rule that fails must fail at every test, with
// the same category; *consistent is cleared when it does not.
inline RuleOutcome RunCachedRule(WStringView rule, const std::vector<WString>& subjects,
                                 bool* consistent) {
  RuleOutcome outcome;
  CachedRule cached{WString(rule)};
  std::vector<int> errors;
  for (const WString& subject : subjects) {
    try {
      outcome.matches.push_back(cached.Matches(subject));
    } catch (const regex::RegexError& e) {
      errors.push_back(static_cast<int>(e.code()));
    }
  }
  *consistent = errors.empty() || errors.size() == subjects.size();
  for (int e : errors) *consistent = *consistent && e == errors.front();
  if (!errors.empty()) {
    outcome.error = errors.front();
    outcome.matches.clear();
  } else {
    outcome.accepted = true;
  }
  return outcome;
}

inline std::string Describe(const RuleOutcome& outcome) {
  if (!outcome.accepted) return "rejected(" + std::to_string(outcome.error) + ")";
  std::string out = "accepted";
  for (bool m : outcome.matches) out += m ? " yes" : " no";
  return out;
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_PARSER_EXTENDED_ORACLE_H_
