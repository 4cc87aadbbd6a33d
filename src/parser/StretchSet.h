// A set of literal stretches, and which of them occur in a text, in one
// pass over the text instead of one search per stretch: an Aho-Corasick
// automaton (the stretches' trie with failure links folded into a full
// transition table over the characters the stretches use), or, when that
// table would be too large, one walk of the trie from each position.
// Built once; Find is safe for concurrent use.
#ifndef LUMEN_PARSER_STRETCH_SET_H_
#define LUMEN_PARSER_STRETCH_SET_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "common/WideString.h"
#include "common/regex/CaseFolding.h"

namespace lumen {

class StretchSet {
 public:
  // Folded, the stretches and the text match regardless of case: each
  // stretch is folded as it is added, and each character of a text as it
  // is read (common/regex/CaseFolding.h).
  explicit StretchSet(regex::CaseMatching caseMatching = regex::CaseMatching::kExact)
      : folded_(caseMatching == regex::CaseMatching::kFolded) {}

  // The id of stretch (the same id for the same text). Only before Build.
  uint32_t Add(const WString& stretch);
  void Build();
  size_t size() const { return ids_.size(); }

  // Sets bit id of present (resized to hold every id, cleared first) for
  // every stretch that occurs in text, and lists those ids in found (in no
  // particular order, each once).
  void Find(WStringView text, std::vector<uint64_t>& present, std::vector<uint32_t>& found) const;

 private:
  std::map<WString, uint32_t> ids_;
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
  // The automaton, when built: symbol 0 stands for every character no
  // stretch uses. delta_[state * symbols_ + symbol] is the next state; the
  // stretches ending at a state (its own and its failure chain's) are
  // outIds_[outBegin_[state] .. outBegin_[state + 1]).
  size_t symbols_ = 0;
  std::vector<uint16_t> smallSymbol_;                  // for characters below 2^16
  std::vector<std::pair<WChar, uint16_t>> bigSymbol_;  // the others, sorted
  std::vector<uint32_t> delta_;
  std::vector<uint32_t> outBegin_;
  std::vector<uint32_t> outIds_;
};

// The stretches of one set present in one text, found on first request.
class StretchPresence {
 public:
  StretchPresence(const StretchSet& set, WStringView text) : set_(&set), text_(text) {}
  const std::vector<uint64_t>& Get() {
    if (!found_) {
      set_->Find(text_, bits_, ids_);
      found_ = true;
    }
    return bits_;
  }
  // The ids whose bits Get sets. REQUIRES: Get was called for this text.
  const std::vector<uint32_t>& ids() const { return ids_; }
  // Points at a new text; the old answer is dropped (its storage kept).
  void Reset(WStringView text) {
    text_ = text;
    found_ = false;
  }

 private:
  const StretchSet* set_;
  WStringView text_;
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> ids_;
  bool found_ = false;
};

}  // namespace lumen

#endif  // LUMEN_PARSER_STRETCH_SET_H_
