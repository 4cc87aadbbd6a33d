// Literal stretches and where they occur in a text, in one pass over the
// text instead of one search per stretch: an Aho-Corasick automaton (the
// stretches' trie with failure links folded into a full transition table
// over the characters the stretches use), or, when that table would be too
// large, one walk of the trie from each position. The core of the tagger's
// StretchAutomaton (where the stretches of each key last start) and of the
// parser's StretchSet (which stretches occur); the scans are templates, so
// that each user's loop is compiled with its own handling of a match.
// Built once; the scans are safe for concurrent use.
#ifndef LUMEN_COMMON_REGEX_STRETCH_MATCHER_H_
#define LUMEN_COMMON_REGEX_STRETCH_MATCHER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "common/UnicodeProperties.h"
#include "common/WideString.h"
#include "regex/CaseFolding.h"

namespace lumen::regex {

class StretchMatcher {
 public:
  // Largest transition table built (entries of 4 bytes): past it, the trie walk.
  static constexpr size_t kMaxTableEntries = size_t{4} << 20;

  // Folded, the stretches and the text match regardless of case: each
  // stretch is folded as it is added, and each character of a text as it
  // is read (regex/CaseFolding.h).
  explicit StretchMatcher(CaseMatching caseMatching = CaseMatching::kExact)
      : folded_(caseMatching == CaseMatching::kFolded) {}

  // The id of stretch: ids count from 0, the same id for the same (folded)
  // text. REQUIRES: stretch is not empty; Build has not run.
  uint32_t Add(const WString& stretch);
  // With maxTableEntries (tests) a smaller table than kMaxTableEntries is
  // already too large.
  void Build(size_t maxTableEntries = kMaxTableEntries);
  size_t size() const { return length_.size(); }
  uint32_t length(uint32_t id) const { return length_[id]; }

  // The scans' states, numbered from 0: the automaton's states, or the
  // trie's nodes. Only after Build.
  size_t states() const { return end_.size(); }
  // The ids of the stretches a scan reports at state, each once.
  std::span<const uint32_t> Ending(size_t state) const {
    return {outIds_.data() + outBegin_[state], outIds_.data() + outBegin_[state + 1]};
  }

  // Calls found(end, id) for every occurrence in text of stretch id, end
  // being the offset of its last character: each occurrence once, in no
  // particular order.
  template <typename Found>
  void Scan(WStringView text, Found&& found) const;
  // Calls reached(end, state) for offsets end of text at which stretches
  // end: the occurrences ending at end are, over its calls, those of the
  // stretches Ending(state), each once (Ending(state) is never empty). For
  // a caller that keeps its own answer by state.
  template <typename Reached>
  void ScanStates(WStringView text, Reached&& reached) const;

 private:
  static constexpr uint32_t kNoStretch = UINT32_MAX;
  static constexpr WChar kRootTable = 0x10000;
  // In a transition: the state it leads to ends stretches.
  static constexpr uint32_t kEnds = uint32_t{1} << 31;

  void BuildAutomaton(size_t maxTableEntries);
  void AddCaseVariantSymbols(const std::vector<WChar>& alphabet);
  uint32_t Symbol(WChar c) const;
  template <typename Reached>
  void WalkTrie(WStringView text, Reached& reached) const;

  bool folded_ = false;
  std::map<WString, uint32_t> ids_;  // only before Build
  std::vector<uint32_t> length_;     // by id
  // Trie: node n's children are [first_[n], first_[n + 1]) of label_/child_,
  // sorted by label; the stretch ending at node n is end_[n] (or none).
  std::vector<uint32_t> first_;
  std::vector<WChar> label_;
  std::vector<uint32_t> child_;
  std::vector<uint32_t> end_;
  // The root's children by character, for the first 2^16 code points: the
  // root is searched at every position of the text.
  std::vector<uint32_t> rootChild_;
  // The automaton, when built: symbol 0 stands for every character no
  // stretch uses. delta_[state * symbols_ + symbol] is the next state,
  // with kEnds set when stretches end there: most characters end none, and
  // the scan then looks no further.
  size_t symbols_ = 0;
  std::vector<uint16_t> smallSymbol_;                  // for characters below 2^16
  std::vector<std::pair<WChar, uint16_t>> bigSymbol_;  // the others, sorted
  std::vector<uint32_t> delta_;
  // Ending(state) is outIds_[outBegin_[state] .. outBegin_[state + 1]):
  // with the automaton, the stretches ending at the state (its own and its
  // failure chain's); for the trie walk, the node's own.
  std::vector<uint32_t> outBegin_;
  std::vector<uint32_t> outIds_;
};

// Inline, though rare in the scans: a call there would leave the loop only
// the registers a call keeps, and its tables would go to the stack.
inline uint32_t StretchMatcher::Symbol(WChar c) const {
  if (c < kRootTable) return smallSymbol_[c];
  auto it = std::lower_bound(bigSymbol_.begin(), bigSymbol_.end(), std::make_pair(c, uint16_t{0}));
  return it != bigSymbol_.end() && it->first == c ? it->second : 0;
}

template <typename Found>
void StretchMatcher::Scan(WStringView text, Found&& found) const {
  // The tables through local pointers: found may write to memory, after
  // which the compiler could not keep the members' data in registers.
  const uint32_t* outBegin = outBegin_.data();
  const uint32_t* outIds = outIds_.data();
  ScanStates(text, [&](size_t end, size_t state) {
    const uint32_t outEnd = outBegin[state + 1];
    for (uint32_t k = outBegin[state]; k < outEnd; ++k) found(end, outIds[k]);
  });
}

template <typename Reached>
void StretchMatcher::ScanStates(WStringView text, Reached&& reached) const {
  if (first_.size() < 2 || first_[1] == 0) return;
  if (symbols_ == 0) {
    WalkTrie(text, reached);
    return;
  }
  const uint32_t* delta = delta_.data();
  const uint16_t* smallSymbol = smallSymbol_.data();
  const size_t symbols = symbols_;
  // The text by pointer, the offset counted beside it: for a caller that
  // ignores the offset, the count is left out and frees a register.
  const WChar* const end = text.data() + text.size();
  size_t state = 0;
  size_t i = 0;
  for (const WChar* p = text.data(); p != end; ++p, ++i) {
    const WChar c = *p;
    const uint32_t symbol = c < kRootTable ? smallSymbol[c] : Symbol(c);
    const uint32_t next = delta[state * symbols + symbol];
    state = next & ~kEnds;
    if ((next & kEnds) != 0) [[unlikely]] {
      reached(i, state);
    }
  }
}

// Occurrences by their start, in increasing order.
template <typename Reached>
void StretchMatcher::WalkTrie(WStringView text, Reached& reached) const {
  for (size_t s = 0; s < text.size(); ++s) {
    uint32_t node = 0;
    size_t k = s;
    if (text[s] < kRootTable) {
      node = rootChild_[text[s]];
      if (node == kNoStretch) continue;
      if (end_[node] != kNoStretch) reached(k, size_t{node});
      ++k;
    }
    for (; k < text.size(); ++k) {
      const WChar c = folded_ ? SimpleCaseFold(text[k]) : text[k];
      const auto begin = label_.begin() + first_[node];
      const auto end = label_.begin() + first_[node + 1];
      const auto it = end - begin <= 8 ? std::find(begin, end, c) : std::lower_bound(begin, end, c);
      if (it == end || *it != c) break;
      node = child_[static_cast<size_t>(it - label_.begin())];
      if (end_[node] != kNoStretch) reached(k, size_t{node});
    }
  }
}

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_STRETCH_MATCHER_H_
