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
#include <functional>
#include <memory>
#include <unordered_set>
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

// One clause joined from many, each stretch once, in the order first
// seen; a stretch costs one hash lookup, so joining is linear in the
// stretches' lengths.
class JoinedClause {
 public:
  JoinedClause() : seen_(0, Hash{&clause_}, Equal{&clause_}) {}
  JoinedClause(const JoinedClause&) = delete;
  JoinedClause& operator=(const JoinedClause&) = delete;

  void Add(const WString& stretch);
  StretchClause Take() { return std::move(clause_); }

 private:
  // The set holds indices into clause_, hashed and compared by their
  // stretches.
  struct Hash {
    const StretchClause* clause;
    size_t operator()(size_t i) const { return std::hash<WString>()((*clause)[i]); }
  };
  struct Equal {
    const StretchClause* clause;
    bool operator()(size_t a, size_t b) const { return (*clause)[a] == (*clause)[b]; }
  };

  StretchClause clause_;
  std::unordered_set<size_t, Hash, Equal> seen_;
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
  // Past kMaxRequiredAlternatives: the one clause the alternatives join
  // into, added to alternative by alternative.
  std::unique_ptr<JoinedClause> joined_;
};

// The summary of a whole rule from the facts of its outermost group.
RuleSummary Summarize(PieceFacts rule);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_RULE_FACTS_H_
