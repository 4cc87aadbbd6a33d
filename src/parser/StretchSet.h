// A set of literal stretches, and which of them occur in a text, in one
// pass over the text instead of one search per stretch (the automaton of
// regex/StretchMatcher.h, answering with presence).
// Built once; Find is safe for concurrent use.
#ifndef LUMEN_PARSER_STRETCH_SET_H_
#define LUMEN_PARSER_STRETCH_SET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/WideString.h"
#include "regex/CaseFolding.h"
#include "regex/StretchMatcher.h"

namespace lumen {

class StretchSet {
 public:
  // Folded, the stretches and the text match regardless of case: each
  // stretch is folded as it is added, and each character of a text as it
  // is read (regex/CaseFolding.h).
  explicit StretchSet(regex::CaseMatching caseMatching = regex::CaseMatching::kExact)
      : matcher_(caseMatching) {}

  // The id of stretch (the same id for the same text). Only before Build.
  uint32_t Add(const WString& stretch) { return matcher_.Add(stretch); }
  void Build() { matcher_.Build(); }
  size_t size() const { return matcher_.size(); }

  // Sets bit id of present (resized to hold every id, cleared first) for
  // every stretch that occurs in text, and lists those ids in found (in no
  // particular order, each once).
  void Find(WStringView text, std::vector<uint64_t>& present, std::vector<uint32_t>& found) const;

 private:
  regex::StretchMatcher matcher_;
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
