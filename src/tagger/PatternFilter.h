// Which searches of the pattern pass could find a match, from what every
// match of each pattern holds (its RuleSummary): a pattern whose matches
// all contain one of some literal stretches, or start with one of a few
// characters, cannot match a text without them. One pass of one automaton
// over the query finds where the stretches of each clause last start;
// from that, each pattern gets the last offset from which a search of the
// rest of the query could still succeed. The pass searches only below it: every search
// it leaves out would have found nothing, so the tags are the same.
//
// A condition is "some alternative holds", an alternative "every clause
// holds", a clause "one of its stretches occurs in the searched text". A
// search of the text from offset p on can succeed only if the condition
// holds for that text, and each clause holds there exactly when one of its
// stretches starts at p or later: so the condition holds for offsets below
// one bound, max over alternatives of min over clauses of max over
// stretches of (last start + 1).
//
// Built once; SearchEnds is safe for concurrent use.
#ifndef LUMEN_TAGGER_PATTERN_FILTER_H_
#define LUMEN_TAGGER_PATTERN_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "common/WideString.h"
#include "regex/RuleSummary.h"
#include "regex/StretchAutomaton.h"

namespace lumen {

class PatternFilter {
 public:
  // The most characters of stretches kept for all patterns together; a
  // pattern that would go past it is searched everywhere.
  static constexpr size_t kMaxStretchText = size_t{1} << 16;

  // Folded, for patterns that match regardless of case (their summaries
  // as SummarizeEcmaScript gives them under case folding): the stretches
  // and the query are compared folded.
  explicit PatternFilter(regex::CaseMatching caseMatching = regex::CaseMatching::kExact)
      : stretches_(caseMatching) {}

  // The next pattern (numbered from 0 in the order added) by its summary,
  // or, with nullptr, a pattern searched everywhere. Only before Build.
  void Add(const regex::RuleSummary* summary);
  void Build();
  size_t size() const { return patterns_.size(); }
  // How many patterns have a condition (the others are searched everywhere).
  size_t filtered() const;

  // For each pattern k, ends[k] bounds the offsets worth searching from:
  // a search of query from offset p >= ends[k] on finds no match of
  // pattern k. Unfiltered patterns get query.size() + 1. ends is resized to
  // size(); reach is working storage.
  void SearchEnds(WStringView query, std::vector<size_t>& reach, std::vector<size_t>& ends) const;

 private:
  struct Range {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  struct Pattern {
    bool filtered = false;
    Range alternatives;  // into alternatives_
  };

  // The key of a clause; the same for the same stretches.
  uint32_t ClauseKey(regex::StretchClause clause);
  size_t End(const Pattern& pattern, const std::vector<size_t>& reach) const;

  regex::StretchAutomaton stretches_;                    // each stretch keyed by its clauses
  std::map<regex::StretchClause, uint32_t> clauseKeys_;  // sorted clauses; only before Build
  size_t clauseCount_ = 0;
  size_t stretchText_ = 0;
  std::vector<Pattern> patterns_;
  std::vector<Range> alternatives_;  // each: its clauses' keys in keys_
  std::vector<uint32_t> keys_;
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_PATTERN_FILTER_H_
