// One index over the words of every vocabulary, for the vocabulary pass of
// the tagger.
//
// The plain pass probes each vocabulary's word set with every stretch of the
// query up to that vocabulary's longest word: vocabularies x positions x
// lengths ordered-set lookups, each on a fresh substring. Here all words
// live in one trie keyed by code point. A query is walked once from each
// start position, as far as some word continues, and every word end reached
// reports the vocabularies holding that word. The cost grows with the
// query's length times the longest word, not with the number of
// vocabularies, and nothing is allocated per probe.
//
// Findings come out exactly in the plain pass's order: vocabulary by name,
// then start, then length. Immutable once built; safe for concurrent use.
#ifndef LUMEN_TAGGER_VOCABULARY_INDEX_H_
#define LUMEN_TAGGER_VOCABULARY_INDEX_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/IntentResult.h"
#include "config/NluConfig.h"

namespace lumen {

class VocabularyIndex {
 public:
  VocabularyIndex() = default;
  explicit VocabularyIndex(const VocabMap& vocabs);

  // Appends a Tag for every stretch of query that is a word of a vocabulary.
  void Tag(WStringView query, std::vector<lumen::Tag>& tags) const;

 private:
  static uint64_t EdgeKey(uint32_t node, WChar c) {
    return (uint64_t{node} << 32) | static_cast<uint32_t>(c);
  }
  uint32_t Child(uint32_t node, WChar c) const;  // 0 when there is none

  std::vector<std::string> names_;  // vocabulary names in name order
  // Trie edges: (node, code point) -> child node. Node 0 is the root.
  std::unordered_map<uint64_t, uint32_t> edges_;
  // Vocabularies ending at each node: vocabs_[ends_[n] .. ends_[n + 1]).
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> vocabs_;
  uint32_t longestWord_ = 0;
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_VOCABULARY_INDEX_H_
