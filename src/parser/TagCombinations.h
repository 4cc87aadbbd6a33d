// Chains of non-overlapping tags.
//
// A combination lists tags in position order, each starting after the one
// before it ends (after a tag of start s and length n, a tag may start at
// s + n or later, in unsigned 32-bit arithmetic: after a tag of length 0 at
// position 0 nothing can follow). Combinations form an ordered set compared element by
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
//
// ListCombinations builds that set without comparing a single string.
// Each tag comes with the rank of its (name, text) among the query's tags
// (RankTags), so combinations compare as rank sequences. Frontier combinations
// differ from each other, so two extensions are equal only when they extend the
// same combination with two tags of one rank, and the first of those tags (in
// sorted order) is the one an ordered set keeps. Extending the frontier in
// set order with each combination's followers in rank order therefore
// yields the next frontier already in set order, with no lookups. Every
// combination is one node of a tree below the combination it extends; set
// order is the tree's pre-order (a prefix comes first, siblings by rank).
#ifndef LUMEN_PARSER_TAG_COMBINATIONS_H_
#define LUMEN_PARSER_TAG_COMBINATIONS_H_

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "common/IntentResult.h"
#include "common/ParsedQuery.h"  // CombinationList
#include "common/QueryBudget.h"

namespace lumen {

// Sorts tag records by start, then length (the order combinations are
// built in), keeping the order of equal ones.
void SortTags(std::vector<Tag>& tags);

// A tag as the search sees it: its position, and the rank of its (name,
// text) among the query's tags: equal ranks for equal names and texts,
// ordered as they are.
struct RankedTag {
  uint32_t start = 0;
  int32_t length = 0;
  uint32_t rank = 0;
};

// Sorts [first, last) by less, keeping the order of equal elements: by
// insertion for the few elements of a typical query, which needs no buffer,
// and std::stable_sort for more.
template <typename It, typename Less>
void StableSort(It first, It last, Less&& less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first; i != last; ++i) {
    for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
  }
}

// The ranks of n tags, from a three-way comparison of tags a and b by
// (name, text), into rank (resized to n); order is working storage. Both
// keep their storage between calls. Sorting compares; callers charge the
// comparisons.
template <typename Compare>
void RankTagsInto(size_t n, Compare&& compare, std::vector<uint32_t>& order,
                  std::vector<uint32_t>& rank) {
  order.resize(n);
  std::iota(order.begin(), order.end(), 0u);
  StableSort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  rank.resize(n);
  uint32_t r = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && compare(order[k - 1], order[k]) != 0) ++r;
    rank[order[k]] = r;
  }
}

// The same, returning the ranks.
template <typename Compare>
std::vector<uint32_t> RankTags(size_t n, Compare&& compare) {
  std::vector<uint32_t> order;
  std::vector<uint32_t> rank;
  RankTagsInto(n, compare, order, rank);
  return rank;
}

// Which combinations some intent can take, for a search that lists only
// those: a combination none can take (and so none of those extending it)
// is counted against the cap, and charged, exactly as when it is listed,
// but its tags are not written into the list. The caller sets known and
// either intents (at most 64 intents) or names and takes; the search fills
// the rest.
struct CombinationFit {
  // Per tag (in the search's order): whether some intent takes a tag of
  // its name.
  std::vector<uint8_t> known;
  // Per tag, with oneWord: the intents that take a tag of its name, one
  // bit each; a combination is taken when the AND over its tags is not 0.
  bool oneWord = false;
  std::vector<uint64_t> intents;
  // Per tag, without oneWord: its name as one bit of the query's names;
  // takes(context, names) tells whether some intent takes tags of all the
  // names set.
  std::vector<uint64_t> names;
  bool (*takes)(void* context, uint64_t names) = nullptr;
  void* context = nullptr;

  // A combination left out: its coverage (the sum of its tags' lengths),
  // its number of tags and its index among all the search's combinations.
  struct Left {
    int64_t coverage;
    uint32_t length;
    uint32_t index;
  };
  // Per combination listed: its index among all the search's combinations.
  std::vector<uint32_t> index;
  // The combinations left out, and their tags, in all.
  size_t left = 0;
  size_t leftItems = 0;
  // Of those, the ones whose every tag's name some intent takes, in set order.
  std::vector<Left> leftKnown;
};

// All combinations of tags sorted by position, up to about maxCombinations,
// in set order. When capped is given, it tells whether the cap stopped the
// search. The work (tags scanned, combinations made) is charged to budget.
// With fit, the list leaves out the combinations no intent takes (above).
CombinationList ListCombinations(const std::vector<RankedTag>& tags, uint32_t maxCombinations,
                                 bool* capped, QueryBudget& budget, CombinationFit* fit = nullptr);

// The same for tag records sorted by position (SortTags), ranked by their
// own names and texts, charged to budget (a budget of its own when null).
// For callers that look at one step alone; the pipeline ranks spans of the
// query (RegexParser).
CombinationList ListTagCombinations(const std::vector<Tag>& tags, uint32_t maxCombinations,
                                    bool* capped = nullptr, QueryBudget* budget = nullptr);

}  // namespace lumen

#endif  // LUMEN_PARSER_TAG_COMBINATIONS_H_
