// Chains of non-overlapping tags.
//
// A combination lists tags in position order, each starting after the one
// before it ends. Combinations form an ordered set compared element by
// element on (name, text) only, shorter first: combinations that spell the
// same names and texts at other positions are one element, and the first
// one inserted stays. So repeated words do not multiply the work.
//
// The set is built breadth first: every one-tag combination, then each pass
// extends every combination of the last pass ("the frontier") by one tag.
// It stops when no combination of a pass can grow, or when the result would
// pass the cap; the cap is tested only after a frontier combination has
// been extended in full, and the pass that crosses it is still merged, so
// the result may hold somewhat more than the cap.
#ifndef LUMEN_PARSER_TAG_COMBINATIONS_H_
#define LUMEN_PARSER_TAG_COMBINATIONS_H_

#include <cstdint>
#include <set>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

// Indices into the sorted tag list.
using Combination = std::vector<uint32_t>;

class CombinationOrder {
 public:
  explicit CombinationOrder(const std::vector<Tag>& tags) : tags_(&tags) {}
  bool operator()(const Combination& a, const Combination& b) const;

 private:
  const std::vector<Tag>* tags_;
};

using CombinationSet = std::set<Combination, CombinationOrder>;

// Sorts tags by start, then length (the order combinations are built in).
void SortTags(std::vector<Tag>& tags);

// True when t may follow last: last.start + last.length - 1 < t.start, in
// unsigned 32-bit arithmetic (after a tag of length 0 at 0, nothing can).
bool MayFollow(const Tag& last, const Tag& t);

// Adds every one-tag extension of c to next. Returns true when there was
// none (c cannot grow, or c or tags is empty).
bool ExtendCombination(const std::vector<Tag>& tags, const Combination& c, CombinationSet& next);

// All combinations of the sorted tags, up to about maxCombinations. When
// capped is given, it tells whether the cap stopped the search.
CombinationSet BuildTagCombinations(const std::vector<Tag>& tags, uint32_t maxCombinations,
                                    bool* capped = nullptr);

}  // namespace lumen

#endif  // LUMEN_PARSER_TAG_COMBINATIONS_H_
