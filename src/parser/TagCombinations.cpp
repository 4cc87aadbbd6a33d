#include "parser/TagCombinations.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

namespace lumen {

void SortTags(std::vector<Tag>& tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.length < b.length;
  });
}

namespace {

// One combination: its last tag, the combination it extends, its number of
// tags.
struct Node {
  uint32_t tag;
  uint32_t parent;
  uint32_t depth;
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
};
constexpr uint32_t kNoParent = UINT32_MAX;

// The working storage of one search, kept per thread so that a query
// allocates nothing here once its thread has warmed up; storage left large
// by a hostile query is given back at its end.
struct Scratch {
  std::vector<Node> nodes;
  std::vector<uint32_t> seen;  // per rank: the suffix start that last listed it
  // Per suffix start: 1 + the index in lists of its distinct tags, 0 when
  // not listed yet; a list is (begin, size) in pool.
  std::vector<uint32_t> listed;
  std::vector<std::pair<uint32_t, uint32_t>> lists;
  std::vector<uint32_t> pool;
  std::vector<uint32_t> path;
  std::vector<uint32_t> pathTags;  // the tags of path's nodes
  std::vector<uint64_t> pathFit;   // and what a CombinationFit asks of them
  std::vector<uint32_t> stack;
  std::vector<uint32_t> followers;  // per tag: its first follower, once known

  void Trim() {
    constexpr size_t kKept = size_t{1} << 16;  // elements per vector
    auto trim = [](auto& v) {
      if (v.capacity() > kKept) std::remove_reference_t<decltype(v)>().swap(v);
    };
    trim(nodes);
    trim(seen);
    trim(listed);
    trim(lists);
    trim(pool);
    trim(path);
    trim(pathTags);
    trim(pathFit);
    trim(stack);
    trim(followers);
  }
};

class CombinationTree {
 public:
  CombinationTree(const std::vector<RankedTag>& tags, QueryBudget& budget, Scratch& scratch)
      : tags_(tags), budget_(budget), s_(scratch) {
    uint32_t ranks = 0;
    for (const RankedTag& t : tags) ranks = std::max(ranks, t.rank + 1);
    s_.seen.assign(ranks, kNoParent);
    s_.listed.assign(tags.size() + 1, 0);
    s_.lists.clear();
    s_.pool.clear();
    s_.nodes.clear();
    s_.followers.assign(tags.size(), kNoParent);
  }
  ~CombinationTree() { s_.Trim(); }
  CombinationTree(const CombinationTree&) = delete;
  CombinationTree& operator=(const CombinationTree&) = delete;

  // Tags from first on, the first of each rank, in rank order. Valid until
  // the next call.
  std::span<const uint32_t> DistinctFrom(uint32_t first) {
    if (const uint32_t known = s_.listed[first]; known != 0) return List(known - 1);
    budget_.Charge(tags_.size() - first + 1);
    const auto begin = static_cast<uint32_t>(s_.pool.size());
    for (uint32_t i = first; i < tags_.size(); ++i) {
      if (s_.seen[tags_[i].rank] == first) continue;
      s_.seen[tags_[i].rank] = first;
      s_.pool.push_back(i);
    }
    const auto size = static_cast<uint32_t>(s_.pool.size()) - begin;
    budget_.Charge(size);
    std::sort(s_.pool.begin() + begin, s_.pool.end(),
              [&](uint32_t a, uint32_t b) { return tags_[a].rank < tags_[b].rank; });
    s_.lists.emplace_back(begin, size);
    s_.listed[first] = static_cast<uint32_t>(s_.lists.size());
    return List(s_.lists.size() - 1);
  }

  // The first tag that may follow tag last: tags are sorted by start, so
  // the followers (start > last.start + last.length - 1) are a suffix.
  // Learnt once per tag: many combinations end in the same tag.
  uint32_t FirstFollower(uint32_t last) {
    uint32_t& known = s_.followers[last];
    if (known == kNoParent) {
      const RankedTag& l = tags_[last];
      const uint32_t lastEnd = l.start + static_cast<uint32_t>(l.length) - 1u;
      auto it = std::upper_bound(tags_.begin(), tags_.end(), lastEnd,
                                 [](uint32_t end, const RankedTag& t) { return end < t.start; });
      known = static_cast<uint32_t>(it - tags_.begin());
    }
    return known;
  }

  std::vector<Node>& nodes() { return s_.nodes; }
  std::vector<uint32_t>& path() { return s_.path; }
  std::vector<uint32_t>& pathTags() { return s_.pathTags; }
  std::vector<uint64_t>& pathFit() { return s_.pathFit; }
  std::vector<uint32_t>& stack() { return s_.stack; }

 private:
  std::span<const uint32_t> List(size_t index) const {
    const auto [begin, size] = s_.lists[index];
    return {s_.pool.data() + begin, size};
  }

  const std::vector<RankedTag>& tags_;
  QueryBudget& budget_;
  Scratch& s_;
};

}  // namespace

CombinationList ListCombinations(const std::vector<RankedTag>& tags, uint32_t maxCombinations,
                                 bool* capped, QueryBudget& budget, CombinationFit* fit) {
  if (capped != nullptr) *capped = false;
  CombinationList list;
  if (fit != nullptr) {
    fit->index.clear();
    fit->left = fit->leftItems = 0;
    fit->leftKnown.clear();
  }
  if (tags.empty()) return list;
  thread_local Scratch scratch;
  CombinationTree tree(tags, budget, scratch);
  std::vector<Node>& nodes = tree.nodes();
  for (uint32_t t : tree.DistinctFrom(0)) nodes.push_back(Node{t, kNoParent, 1});
  const auto rootCount = static_cast<uint32_t>(nodes.size());
  size_t frontierBegin = 0;
  size_t frontierEnd = nodes.size();
  bool grown = false;  // the last pass could still grow
  while (nodes.size() < maxCombinations) {
    const size_t resultSize = nodes.size();
    bool done = true;
    for (size_t f = frontierBegin; f < frontierEnd; ++f) {
      const std::span<const uint32_t> followers =
          tree.DistinctFrom(tree.FirstFollower(nodes[f].tag));
      if (!followers.empty()) {
        done = false;
        nodes[f].firstChild = static_cast<uint32_t>(nodes.size());
        nodes[f].childCount = static_cast<uint32_t>(followers.size());
        const uint32_t depth = nodes[f].depth + 1;
        for (uint32_t t : followers) nodes.push_back(Node{t, static_cast<uint32_t>(f), depth});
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
  size_t items = 0;
  for (const Node& n : nodes) items += n.depth;
  budget.Charge(items);
  list.items.reserve(items);
  list.offsets.reserve(nodes.size() + 1);
  std::vector<uint32_t>& path = tree.path();
  std::vector<uint32_t>& pathTags = tree.pathTags();
  std::vector<uint32_t>& stack = tree.stack();
  // With fit, pathFit[d] holds for the path's combination of d + 1 tags
  // the intents that take them (oneWord) or their names, 0 when no intent
  // takes them.
  std::vector<uint64_t>& pathFit = tree.pathFit();
  if (fit != nullptr) pathFit.resize(nodes.back().depth);
  const uint8_t* known = fit != nullptr ? fit->known.data() : nullptr;
  const uint64_t* intents = fit != nullptr && fit->oneWord ? fit->intents.data() : nullptr;
  size_t left = 0;
  size_t leftItems = 0;
  path.clear();
  pathTags.clear();
  stack.clear();
  for (uint32_t r = rootCount; r-- > 0;) stack.push_back(r);
  uint32_t index = 0;  // among all combinations, listed or not
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    stack.pop_back();
    // The path holds the node's ancestors: drop those not above it.
    const Node& node = nodes[n];
    while (!path.empty() && path.back() != node.parent) {
      path.pop_back();
      pathTags.pop_back();
    }
    path.push_back(n);
    pathTags.push_back(node.tag);
    for (uint32_t c = node.childCount; c-- > 0;) stack.push_back(node.firstChild + c);
    if (known != nullptr) {
      // Whether some intent takes the combination: the question for its
      // prefix, extended by its last tag (asked only while the answer is yes).
      const uint32_t t = node.tag;
      uint64_t up =
          node.depth == 1 ? (intents != nullptr ? ~uint64_t{0} : 0) : pathFit[node.depth - 2];
      if (intents != nullptr) {
        up &= intents[t];  // 0 for a tag no intent takes
      } else if (known[t] == 0 || (node.depth > 1 && up == 0)) {
        up = 0;
      } else {
        up |= fit->names[t];
        if (!fit->takes(fit->context, up)) up = 0;
      }
      pathFit[node.depth - 1] = up;
      if (up == 0) {
        // Counted, not listed: the caller charges what the list's users would.
        ++left;
        leftItems += node.depth;
        bool all = true;
        int64_t coverage = 0;
        for (uint32_t k : pathTags) {
          all = all && known[k] != 0;
          coverage += tags[k].length;
        }
        if (all) fit->leftKnown.push_back(CombinationFit::Left{coverage, node.depth, index});
        ++index;
        continue;
      }
      fit->index.push_back(index);
    }
    ++index;
    list.items.insert(list.items.end(), pathTags.begin(), pathTags.end());
    list.offsets.push_back(static_cast<uint32_t>(list.items.size()));
  }
  if (fit != nullptr) {
    fit->left = left;
    fit->leftItems = leftItems;
  }
  return list;
}

CombinationList ListTagCombinations(const std::vector<Tag>& tags, uint32_t maxCombinations,
                                    bool* capped, QueryBudget* budget) {
  const std::vector<uint32_t> rank = RankTags(tags.size(), [&](uint32_t a, uint32_t b) {
    if (int c = tags[a].name.compare(tags[b].name); c != 0) return c;
    return tags[a].text.compare(tags[b].text);
  });
  std::vector<RankedTag> ranked;
  ranked.reserve(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    ranked.push_back(RankedTag{tags[i].start, tags[i].length, rank[i]});
  }
  if (budget != nullptr) return ListCombinations(ranked, maxCombinations, capped, *budget);
  QueryBudget own;
  return ListCombinations(ranked, maxCombinations, capped, own);
}

}  // namespace lumen
