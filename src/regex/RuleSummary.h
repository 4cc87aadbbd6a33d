// What the parser's shortcuts and the linter know of an intent rule (POSIX
// extended) before it is compiled: read by the extended translator's own
// parse, so it agrees with the compiled rule on the syntax, and obtained
// without PCRE2.
//
// Every field is conservative: it never rules out a text the compiled rule
// matches. "Stretches" are literal texts that whole-text matches contain.
#ifndef LUMEN_COMMON_REGEX_RULE_SUMMARY_H_
#define LUMEN_COMMON_REGEX_RULE_SUMMARY_H_

#include <optional>
#include <vector>

#include "common/WideString.h"
#include "regex/CaseFolding.h"

namespace lumen::regex {

// Holds for a text that contains at least one of the stretches.
using StretchClause = std::vector<WString>;
// Holds when every clause holds.
using StretchConjunction = std::vector<StretchClause>;
// Holds when some alternative holds; empty: nothing is known (always holds).
using RequiredStretches = std::vector<StretchConjunction>;

struct RuleSummary {
  // The one text the rule can match, when there is only one: a rule of
  // characters, escaped special characters and groups without alternation
  // or quantifier (`a\.b`, `(play) <song>`).
  std::optional<WString> literalText;
  bool anyFirst = true;           // no bound on the first character
  std::vector<WChar> firstChars;  // sorted, distinct; only read when !anyFirst
  bool nullable = true;           // may match the empty text
  // What every match holds. Each alternative's clauses are ordered most
  // selective first (the longest shortest stretch first); every alternative
  // has at least one clause. Empty for a literal rule: its text says more.
  RequiredStretches required;
  // The names of the placeholders <name> the rule spells out in consecutive
  // characters (outside brackets), in order, each once (PlaceholderList).
  std::vector<WString> placeholders;
  // False when the rule holds `.` or a bracket expression; true when a match
  // can hold only characters the rule spells out.
  bool onlySpelledChars = true;
};

// Whether SummarizeExtended lists the placeholders: the engine needs none,
// and leaving them out keeps building an engine cheap.
enum class PlaceholderList { kLeaveOut, kRead };

// Reads a rule as TranslateExtended does, without writing the PCRE2
// pattern. Throws RegexError exactly where TranslateExtended throws; a rule
// that passes may still fail in PCRE2's compiler. Under case folding the
// first characters include their case variants; the stretches and the
// literal text stay as the rule spells them (a reader folds them and the
// text alike, and compares a literal text by its LiteralKey).
RuleSummary SummarizeExtended(WStringView rule,
                              PlaceholderList placeholders = PlaceholderList::kLeaveOut,
                              CaseMatching caseMatching = CaseMatching::kExact);

// The length of the clause's shortest stretch: how selective it is.
size_t ShortestStretch(const StretchClause& clause);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_RULE_SUMMARY_H_
