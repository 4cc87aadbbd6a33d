// Literal stretches, each reported under one or more keys, and where the
// stretches of each key last occur in a text, in one pass over the text
// instead of one search per stretch: an Aho-Corasick automaton
// (the stretches' trie with failure links folded into a full transition
// table over the characters the stretches use), or, when that table would
// be too large, one walk of the trie from each position. The same
// automaton as the parser's StretchSet, answering with positions by key:
// the tagger's pattern filter keys a stretch by the clauses that list it
// and asks where a pattern's search may still succeed.
// Built once; LastStarts is safe for concurrent use.
#ifndef LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_
#define LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "common/WideString.h"
#include "common/regex/CaseFolding.h"

namespace lumen::regex {

class StretchAutomaton {
 public:
  // Folded, the stretches and the text match regardless of case: each
  // stretch is folded as it is added, and each character of a text as it
  // is read (common/regex/CaseFolding.h).
  explicit StretchAutomaton(CaseMatching caseMatching = CaseMatching::kExact)
      : folded_(caseMatching == CaseMatching::kFolded) {}

  // Reports stretch under key (keys are small numbers from 0; a key may
  // have many stretches, a stretch many keys).
  // REQUIRES: stretch is not empty; Build has not run.
  void Add(const WString& stretch, uint32_t key);
  void Build();
  // One more than the largest key added.
  size_t keys() const { return keys_; }

  // Raises reach[key] to one past the start of the last occurrence in text
  // of any stretch of key. From zeros, a text from offset p on then holds
  // one of them exactly when p < reach[key] (0: none occurs).
  // REQUIRES: reach.size() >= keys().
  void LastStarts(WStringView text, std::vector<size_t>& reach) const;

 private:
  std::map<WString, uint32_t> ids_;
  std::vector<std::vector<uint32_t>> keysOf_;  // by stretch id
  std::vector<uint32_t> length_;               // by stretch id
  size_t keys_ = 0;
  // Trie: node n's children are [first_[n], first_[n + 1]) of label_/child_,
  // sorted by label; the stretch ending at node n is end_[n] (or none).
  std::vector<uint32_t> first_;
  std::vector<WChar> label_;
  std::vector<uint32_t> child_;
  std::vector<uint32_t> end_;
  // The root's children by character, for the first 2^16 code points: the
  // root is searched at every position of the text.
  std::vector<uint32_t> rootChild_;

  void BuildAutomaton();
  void AddCaseVariantSymbols(const std::vector<WChar>& alphabet);
  uint32_t Symbol(WChar c) const;

  bool folded_ = false;
  void WalkTrie(WStringView text, std::vector<size_t>& reach) const;
  void Reach(uint32_t id, size_t value, std::vector<size_t>& reach) const;
  // The automaton, when built: symbol 0 stands for every character no
  // stretch uses. delta_[state * symbols_ + symbol] is the next state; the
  // keys of the stretches ending at a state (its own and its failure
  // chain's) are outKeys_[outBegin_[state] .. outBegin_[state + 1]), each
  // once with the length of its shortest stretch there in outLength_.
  size_t symbols_ = 0;
  std::vector<uint16_t> smallSymbol_;                  // for characters below 2^16
  std::vector<std::pair<WChar, uint16_t>> bigSymbol_;  // the others, sorted
  std::vector<uint32_t> delta_;
  std::vector<uint32_t> outBegin_;
  std::vector<uint32_t> outKeys_;
  std::vector<uint32_t> outLength_;
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_
