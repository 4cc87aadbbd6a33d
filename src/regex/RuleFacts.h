// The facts behind a RuleSummary, for one piece of a rule at a time.
// Internal to the extended translator, which builds them bottom-up as it
// parses: a character run, `.`, a bracket or an assertion is a piece; a
// quantifier changes its piece; SequenceFacts joins the pieces of one
// alternative and AlternationFacts the alternatives of one group.
//
// Alternatives of required stretches (RequiredStretches) arise only from
// alternation at the top of a rule, seen through groups that hold it
// alone; inside a sequence an alternation gives one clause, the union of
// the most selective clause of each alternative. At most
// kMaxRequiredAlternatives are kept apart; more are joined the same way.
#ifndef LUMEN_COMMON_REGEX_RULE_FACTS_H_
#define LUMEN_COMMON_REGEX_RULE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/WideString.h"
#include "regex/Pcre2Text.h"
#include "regex/RuleSummary.h"

namespace lumen::regex {

inline constexpr size_t kMaxRequiredAlternatives = 64;

struct PieceFacts {
  // Matches the one text head only (tail unused). Otherwise every match
  // starts with head and ends with tail.
  bool exact = true;
  WString head;
  WString tail;
  bool anyFirst = false;
  // The possible first characters, unsorted; for an exact piece, the first
  // of head (and this is empty).
  std::vector<WChar> first;
  bool nullable = true;
  // What every match holds besides head and tail.
  RequiredStretches required;

  // The piece that matches text only.
  static PieceFacts Exactly(WString text);
  // One character of a set the rule does not spell out (`.`, a bracket).
  static PieceFacts AnyCharacter();
  // A zero-width assertion (^, $).
  static PieceFacts Assertion();

  // Appends c to an exact piece.
  void AppendExact(WChar c) {
    nullable = false;
    head.push_back(c);
  }
  // The piece repeated min to max times (max kUnbounded for no bound), as
  // the translator writes it: min is never negative, and max is 0 for a
  // piece that matches only the empty text.
  void Repeat(int64_t min, int64_t max);
};

// The facts of one alternative, from its pieces in order.
class SequenceFacts {
 public:
  void Append(PieceFacts piece);
  PieceFacts Finish();

 private:
  void Fold(PieceFacts piece);

  size_t pieces_ = 0;
  PieceFacts only_;      // the first piece, while it is the only one
  PieceFacts sequence_;  // the pieces folded so far (from the second on)
  WString run_;          // not exact: the text every match so far ends with
  StretchConjunction clauses_;
};

// The facts of a group, from its alternatives.
class AlternationFacts {
 public:
  void Add(PieceFacts alternative);
  PieceFacts Finish();

 private:
  size_t count_ = 0;
  PieceFacts group_;
  bool unknown_ = false;  // some alternative requires nothing
};

// The summary of a whole rule from the facts of its outermost group.
RuleSummary Summarize(PieceFacts rule);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_RULE_FACTS_H_
