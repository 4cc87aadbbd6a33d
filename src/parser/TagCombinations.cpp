#include "parser/TagCombinations.h"

#include <algorithm>

namespace lumen {

bool CombinationOrder::operator()(const Combination& a, const Combination& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const Tag& x = (*tags_)[a[i]];
    const Tag& y = (*tags_)[b[i]];
    // std::string compares bytes as unsigned char; u32string by code unit.
    if (int c = x.name.compare(y.name); c != 0) return c < 0;
    if (int c = x.text.compare(y.text); c != 0) return c < 0;
  }
  return a.size() < b.size();
}

void SortTags(std::vector<Tag>& tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.length < b.length;
  });
}

bool MayFollow(const Tag& last, const Tag& t) {
  const uint32_t lastEnd = last.start + static_cast<uint32_t>(last.length) - 1u;
  return lastEnd < t.start;
}

bool ExtendCombination(const std::vector<Tag>& tags, const Combination& c, CombinationSet& next) {
  if (c.empty() || tags.empty()) return true;
  const Tag& last = tags[c.back()];
  uint32_t count = 0;
  for (uint32_t i = 0; i < tags.size(); ++i) {
    if (!MayFollow(last, tags[i])) continue;
    Combination longer = c;
    longer.push_back(i);
    next.insert(std::move(longer));  // an equal combination already there stays
    ++count;
  }
  return count == 0;
}

CombinationSet BuildTagCombinations(const std::vector<Tag>& tags, uint32_t maxCombinations,
                                    bool* capped) {
  if (capped != nullptr) *capped = false;
  const CombinationOrder order(tags);
  CombinationSet result(order);
  CombinationSet frontier(order);
  for (uint32_t i = 0; i < tags.size(); ++i) {
    frontier.insert(Combination{i});
    result.insert(Combination{i});
  }
  bool grown = false;  // the last pass could still grow
  while (result.size() < maxCombinations) {
    CombinationSet next(order);
    bool done = true;
    for (const Combination& c : frontier) {
      if (!ExtendCombination(tags, c, next)) done = false;
      if (result.size() + next.size() > maxCombinations) {
        done = true;
        if (capped != nullptr) *capped = true;
        break;
      }
    }
    grown = !done;
    frontier = std::move(next);
    for (const Combination& c : frontier) result.insert(c);
    if (done) break;
  }
  // Left because the result reached the cap while combinations still grew.
  if (capped != nullptr && grown && result.size() >= maxCombinations) *capped = true;
  return result;
}

}  // namespace lumen
