// What the parser hands the ranker for one query (parser/RegexParser.h
// makes it, ranker/Ranker.h chooses from it): the query's tags, their
// combinations and the candidates, by position; nothing here copies the
// query or a tag's text.
#ifndef LUMEN_COMMON_PARSED_QUERY_H_
#define LUMEN_COMMON_PARSED_QUERY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

// The combinations in set order, flat: combination i is the tag indices
// items[offsets[i] .. offsets[i + 1]).
struct CombinationList {
  std::vector<uint32_t> items;
  std::vector<uint32_t> offsets{0};

  size_t size() const { return offsets.size() - 1; }
  const uint32_t* begin(size_t i) const { return items.data() + offsets[i]; }
  const uint32_t* end(size_t i) const { return items.data() + offsets[i + 1]; }
  size_t length(size_t i) const { return offsets[i + 1] - offsets[i]; }
};

// One matching (intent, combination) pair: indices into the parser's
// intents (in key order) and into the query's combinations.
struct ParsedCandidate {
  uint32_t intent;
  uint32_t combination;
};

struct ParsedQuery {
  std::vector<TagSpan> tags;  // sorted by start, then length
  CombinationList combinations;
  std::vector<ParsedCandidate> candidates;  // in combination-then-intent order
};

// A candidate (or a combination) as the ranking weighs it.
struct CandidateScore {
  int64_t coverage;  // characters its slots cover (the sum of their lengths)
  size_t slotCount;
};

// The ranking's order, the one comparison behind the ranker's choice and the
// parser's best-first search: one with slots before one without (the
// combination without tags of the option matchWithoutTags), then the most
// coverage, then the fewest slots. True when a ranks strictly before b;
// candidates equal in both keep the parser's order (the first wins).
constexpr bool RanksBefore(const CandidateScore& a, const CandidateScore& b) {
  if ((a.slotCount == 0) != (b.slotCount == 0)) return b.slotCount == 0;
  if (a.coverage != b.coverage) return a.coverage > b.coverage;
  return a.slotCount < b.slotCount;
}

}  // namespace lumen

#endif  // LUMEN_COMMON_PARSED_QUERY_H_
