#include "parser/TagCombinations.h"

#include <algorithm>
#include <map>

namespace lumen {

void SortTags(std::vector<Tag>& tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.length < b.length;
  });
}

namespace {

// One combination: its last tag, and the combination it extends.
struct Node {
  uint32_t tag;
  uint32_t parent;
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
};
constexpr uint32_t kNoParent = UINT32_MAX;

class CombinationTree {
 public:
  CombinationTree(const std::vector<RankedTag>& tags, QueryBudget& budget)
      : tags_(tags), budget_(budget) {
    uint32_t ranks = 0;
    for (const RankedTag& t : tags) ranks = std::max(ranks, t.rank + 1);
    seen_.assign(ranks, kNoParent);
  }

  // Tags from first on, the first of each rank, in rank order.
  const std::vector<uint32_t>& DistinctFrom(uint32_t first) {
    auto [it, inserted] = distinct_.try_emplace(first);
    if (!inserted) return it->second;
    budget_.Charge(tags_.size() - first + 1);
    std::vector<uint32_t>& out = it->second;
    for (uint32_t i = first; i < tags_.size(); ++i) {
      if (seen_[tags_[i].rank] == first) continue;
      seen_[tags_[i].rank] = first;
      out.push_back(i);
    }
    budget_.Charge(out.size());
    std::sort(out.begin(), out.end(),
              [&](uint32_t a, uint32_t b) { return tags_[a].rank < tags_[b].rank; });
    return out;
  }

  // The first tag that may follow tag last: tags are sorted by start, so
  // the followers (start > last.start + last.length - 1) are a suffix.
  uint32_t FirstFollower(uint32_t last) const {
    const RankedTag& l = tags_[last];
    const uint32_t lastEnd = l.start + static_cast<uint32_t>(l.length) - 1u;
    auto it = std::upper_bound(tags_.begin(), tags_.end(), lastEnd,
                               [](uint32_t end, const RankedTag& t) { return end < t.start; });
    return static_cast<uint32_t>(it - tags_.begin());
  }

  std::vector<Node> nodes;

 private:
  const std::vector<RankedTag>& tags_;
  QueryBudget& budget_;
  std::vector<uint32_t> seen_;  // per rank: the suffix start that last listed it
  std::map<uint32_t, std::vector<uint32_t>> distinct_;
};

}  // namespace

CombinationList ListCombinations(const std::vector<RankedTag>& tags, uint32_t maxCombinations,
                                 bool* capped, QueryBudget& budget) {
  if (capped != nullptr) *capped = false;
  CombinationList list;
  if (tags.empty()) return list;
  CombinationTree tree(tags, budget);
  std::vector<Node>& nodes = tree.nodes;
  for (uint32_t t : tree.DistinctFrom(0)) nodes.push_back(Node{t, kNoParent});
  const auto rootCount = static_cast<uint32_t>(nodes.size());
  size_t frontierBegin = 0;
  size_t frontierEnd = nodes.size();
  bool grown = false;  // the last pass could still grow
  while (nodes.size() < maxCombinations) {
    const size_t resultSize = nodes.size();
    bool done = true;
    for (size_t f = frontierBegin; f < frontierEnd; ++f) {
      const std::vector<uint32_t>& followers = tree.DistinctFrom(tree.FirstFollower(nodes[f].tag));
      if (!followers.empty()) {
        done = false;
        nodes[f].firstChild = static_cast<uint32_t>(nodes.size());
        nodes[f].childCount = static_cast<uint32_t>(followers.size());
        for (uint32_t t : followers) nodes.push_back(Node{t, static_cast<uint32_t>(f)});
      }
      if (nodes.size() > maxCombinations) {
        done = true;
        if (capped != nullptr) *capped = true;
        break;
      }
    }
    grown = !done;
    frontierBegin = resultSize;
    frontierEnd = nodes.size();
    if (done) break;
  }
  if (capped != nullptr && grown && nodes.size() >= maxCombinations) *capped = true;

  // Pre-order walk: each node, then its children in rank order.
  list.offsets.reserve(nodes.size() + 1);
  std::vector<uint32_t> path;
  std::vector<uint32_t> stack;
  for (uint32_t r = rootCount; r-- > 0;) stack.push_back(r);
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    stack.pop_back();
    // The path holds the node's ancestors: drop those not above it.
    const uint32_t parent = nodes[n].parent;
    while (!path.empty() && path.back() != parent) path.pop_back();
    path.push_back(n);
    budget.Charge(path.size());
    for (uint32_t p : path) list.items.push_back(nodes[p].tag);
    list.offsets.push_back(static_cast<uint32_t>(list.items.size()));
    for (uint32_t c = nodes[n].childCount; c-- > 0;) stack.push_back(nodes[n].firstChild + c);
  }
  return list;
}

CombinationList ListTagCombinations(const std::vector<Tag>& tags, uint32_t maxCombinations,
                                    bool* capped) {
  const std::vector<uint32_t> rank = RankTags(tags.size(), [&](uint32_t a, uint32_t b) {
    if (int c = tags[a].name.compare(tags[b].name); c != 0) return c;
    return tags[a].text.compare(tags[b].text);
  });
  std::vector<RankedTag> ranked;
  ranked.reserve(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    ranked.push_back(RankedTag{tags[i].start, tags[i].length, rank[i]});
  }
  QueryBudget budget;
  return ListCombinations(ranked, maxCombinations, capped, budget);
}

}  // namespace lumen
