// What a whole-text match of a POSIX extended rule can begin with: the set
// of possible first characters, and whether the rule can match the empty
// text. A text whose first character is outside the set cannot match, so
// the rule need not run on it. Also what every match must contain: clauses
// of literal stretches, each satisfied when the text holds one of its
// stretches (an alternation of words gives one clause of those words).
//
// The reading is conservative: anything it does not follow surely (a
// bracket expression, an escape other than a literal one, a quantifier in
// an odd place) widens the answer to "any character, maybe empty", which
// rules nothing out. It is only applied to rules known to compile.
#ifndef LUMEN_PARSER_RULE_START_H_
#define LUMEN_PARSER_RULE_START_H_

#include <vector>

#include "common/WideString.h"

namespace lumen {

struct RuleStart {
  bool anyFirst = true;           // no bound on the first character
  std::vector<WChar> firstChars;  // sorted, distinct; only read when !anyFirst
  bool nullable = true;           // may match the empty text
  // What every match holds, as alternatives (the branches of a rule that is
  // one alternation at its top): some alternative's clauses all hold, each
  // clause by at least one of its stretches. Empty: nothing is known.
  std::vector<std::vector<std::vector<WString>>> required;

  // False only when no text starting like text can match the rule.
  bool MayMatch(WStringView text) const;
};

RuleStart ReadRuleStart(WStringView rule);

}  // namespace lumen

#endif  // LUMEN_PARSER_RULE_START_H_
