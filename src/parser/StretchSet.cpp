#include "parser/StretchSet.h"

#include <algorithm>

namespace lumen {

namespace {
constexpr uint32_t kNoStretch = UINT32_MAX;
constexpr WChar kRootTable = 0x10000;
}  // namespace

uint32_t StretchSet::Add(const WString& stretch) {
  return ids_.try_emplace(stretch, static_cast<uint32_t>(ids_.size())).first->second;
}

void StretchSet::Build() {
  // A plain trie first, then flattened breadth first.
  std::vector<std::map<WChar, uint32_t>> children(1);
  std::vector<uint32_t> ends(1, kNoStretch);
  for (const auto& [text, id] : ids_) {
    uint32_t node = 0;
    for (WChar c : text) {
      auto [it, inserted] = children[node].try_emplace(c, static_cast<uint32_t>(children.size()));
      if (inserted) {
        children.emplace_back();
        ends.push_back(kNoStretch);
      }
      node = it->second;
    }
    ends[node] = id;
  }
  // Number nodes breadth first so each node's children are one run.
  std::vector<uint32_t> order{0};
  std::vector<uint32_t> number(children.size());
  for (size_t i = 0; i < order.size(); ++i) {
    number[order[i]] = static_cast<uint32_t>(i);
    for (const auto& [c, child] : children[order[i]]) order.push_back(child);
  }
  for (uint32_t old : order) {
    first_.push_back(static_cast<uint32_t>(label_.size()));
    end_.push_back(ends[old]);
    for (const auto& [c, child] : children[old]) {
      label_.push_back(c);
      child_.push_back(number[child]);
    }
  }
  first_.push_back(static_cast<uint32_t>(label_.size()));
  rootChild_.assign(first_[1] == 0 ? 0 : kRootTable, kNoStretch);
  for (uint32_t e = first_[0]; e < first_[1]; ++e) {
    if (label_[e] < kRootTable) rootChild_[label_[e]] = child_[e];
  }
}

void StretchSet::Find(WStringView text, std::vector<uint64_t>& present,
                      std::vector<uint32_t>& found) const {
  present.assign((ids_.size() + 63) / 64, 0);
  found.clear();
  auto mark = [&](uint32_t id) {
    uint64_t& word = present[id / 64];
    const uint64_t bit = uint64_t{1} << (id % 64);
    if ((word & bit) == 0) found.push_back(id);
    word |= bit;
  };
  if (first_.empty() || first_[1] == 0) return;
  for (size_t s = 0; s < text.size(); ++s) {
    uint32_t node = 0;
    size_t k = s;
    if (text[s] < kRootTable) {
      node = rootChild_[text[s]];
      if (node == kNoStretch) continue;
      if (end_[node] != kNoStretch) mark(end_[node]);
      ++k;
    }
    for (; k < text.size(); ++k) {
      const auto begin = label_.begin() + first_[node];
      const auto end = label_.begin() + first_[node + 1];
      const auto it = end - begin <= 8 ? std::find(begin, end, text[k])
                                        : std::lower_bound(begin, end, text[k]);
      if (it == end || *it != text[k]) break;
      node = child_[static_cast<size_t>(it - label_.begin())];
      if (end_[node] != kNoStretch) mark(end_[node]);
    }
  }
}

}  // namespace lumen
