// Literal stretches, each reported under one or more keys, and where the
// stretches of each key last occur in a text, in one pass over the text
// instead of one search per stretch: the automaton of StretchMatcher.h,
// answering with positions by key (the parser's StretchSet answers with
// presence). The tagger's pattern filter keys a stretch by the clauses
// that list it and asks where a pattern's search may still succeed.
// Built once; LastStarts is safe for concurrent use.
#ifndef LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_
#define LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/WideString.h"
#include "regex/CaseFolding.h"
#include "regex/StretchMatcher.h"

namespace lumen::regex {

class StretchAutomaton {
 public:
  // Folded, the stretches and the text match regardless of case: each
  // stretch is folded as it is added, and each character of a text as it
  // is read (regex/CaseFolding.h).
  explicit StretchAutomaton(CaseMatching caseMatching = CaseMatching::kExact)
      : matcher_(caseMatching) {}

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
  StretchMatcher matcher_;
  std::vector<std::vector<uint32_t>> keysOf_;  // by stretch id; only before Build
  size_t keys_ = 0;
  // The keys of the stretches the matcher reports at a state are
  // outKeys_[outBegin_[state] .. outBegin_[state + 1]), each once with the
  // length of its shortest stretch there in outLength_.
  std::vector<uint32_t> outBegin_;
  std::vector<uint32_t> outKeys_;
  std::vector<uint32_t> outLength_;
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_STRETCH_AUTOMATON_H_
