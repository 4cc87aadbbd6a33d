#include "tagger/VocabularyIndex.h"

#include <algorithm>
#include <utility>

namespace lumen {

VocabularyIndex::VocabularyIndex(const VocabMap& vocabs) {
  std::vector<std::pair<uint32_t, uint32_t>> wordEnds;  // (node, vocabulary)
  uint32_t nodeCount = 1;
  for (const auto& [name, words] : vocabs) {
    const auto vocab = static_cast<uint32_t>(names_.size());
    names_.push_back(name);
    for (const WString& word : words) {
      if (word.empty()) continue;  // a stretch is at least one character long
      uint32_t node = 0;
      for (WChar c : word) {
        auto [it, inserted] = edges_.try_emplace(EdgeKey(node, c), nodeCount);
        if (inserted) ++nodeCount;
        node = it->second;
      }
      wordEnds.emplace_back(node, vocab);
      longestWord_ = std::max<uint32_t>(longestWord_, static_cast<uint32_t>(word.size()));
    }
  }
  // Each word set holds a word once, so a (node, vocabulary) pair is unique;
  // sorting puts each node's vocabularies together, in name order.
  std::sort(wordEnds.begin(), wordEnds.end());
  ends_.assign(nodeCount + 1, 0);
  for (const auto& [node, vocab] : wordEnds) ++ends_[node + 1];
  for (uint32_t n = 0; n < nodeCount; ++n) ends_[n + 1] += ends_[n];
  vocabs_.reserve(wordEnds.size());
  for (const auto& end : wordEnds) vocabs_.push_back(end.second);
}

uint32_t VocabularyIndex::Child(uint32_t node, WChar c) const {
  auto it = edges_.find(EdgeKey(node, c));
  return it == edges_.end() ? 0 : it->second;
}

void VocabularyIndex::Tag(WStringView query, std::vector<lumen::Tag>& tags) const {
  if (names_.empty() || edges_.empty()) return;
  struct Hit {
    uint32_t vocab;
    uint32_t start;
    uint32_t length;
  };
  // Walking start by start and, within a start, character by character
  // yields each vocabulary's hits by start then length; a stable sort by
  // vocabulary then gives the plain pass's order.
  std::vector<Hit> hits;
  const size_t n = query.size();
  for (size_t s = 0; s < n; ++s) {
    uint32_t node = 0;
    const size_t limit = std::min<size_t>(n - s, longestWord_);
    for (size_t k = 1; k <= limit; ++k) {
      node = Child(node, query[s + k - 1]);
      if (node == 0) break;
      for (uint32_t i = ends_[node]; i < ends_[node + 1]; ++i) {
        hits.push_back(Hit{vocabs_[i], static_cast<uint32_t>(s), static_cast<uint32_t>(k)});
      }
    }
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.vocab < b.vocab; });
  tags.reserve(tags.size() + hits.size());
  for (const Hit& h : hits) {
    tags.push_back(lumen::Tag{names_[h.vocab], WString(query.substr(h.start, h.length)), h.start,
                              static_cast<int32_t>(h.length)});
  }
}

}  // namespace lumen
