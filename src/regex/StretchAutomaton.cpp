/*
 * Add gathers keys by stretch id, Build flattens them into one run per matcher state, and
 * LastStarts reads those runs while scanning. Build must come between the two, once, since it
 * appends to the tables and drops the gathered keys.
 */
#include "regex/StretchAutomaton.h"

#include <algorithm>

namespace lumen::regex {

void StretchAutomaton::Add(const WString& stretch, uint32_t key) {
  const uint32_t id = matcher_.Add(stretch);
  // The matcher numbers new stretches from 0 in order, so an id equal to the size is new; a
  // repeated stretch gets its old id.
  if (id == keysOf_.size()) keysOf_.emplace_back();
  keysOf_[id].push_back(key);
  keys_ = std::max<size_t>(keys_, size_t{key} + 1);
}

void StretchAutomaton::Build() {
  matcher_.Build();
  outBegin_.push_back(0);
  for (size_t state = 0; state < matcher_.states(); ++state) {
    const size_t begin = outKeys_.size();
    for (uint32_t id : matcher_.Ending(state)) {
      for (uint32_t key : keysOf_[id]) {
        const auto from = outKeys_.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto held = std::find(from, outKeys_.end(), key);
        if (held == outKeys_.end()) {
          outKeys_.push_back(key);
          outLength_.push_back(matcher_.length(id));
        } else {
          uint32_t& length = outLength_[static_cast<size_t>(held - outKeys_.begin())];
          // The shortest stretch ending here starts latest: for "abc" and "c" under one key, 1 is
          // kept.
          length = std::min(length, matcher_.length(id));
        }
      }
    }
    outBegin_.push_back(static_cast<uint32_t>(outKeys_.size()));
  }
  keysOf_ = {};
}

void StretchAutomaton::LastStarts(WStringView text, std::vector<size_t>& reach) const {
  const uint32_t* outBegin = outBegin_.data();
  const uint32_t* outKeys = outKeys_.data();
  const uint32_t* outLength = outLength_.data();
  size_t* out = reach.data();
  matcher_.ScanStates(text, [&](size_t end, size_t state) {
    const uint32_t outEnd = outBegin[state + 1];
    // A stretch ending at end starts at end + 1 - length.
    for (uint32_t k = outBegin[state]; k < outEnd; ++k) {
      size_t& r = out[outKeys[k]];
      // With "bc" in "abc", end is 2 and the result 2, one past start 1.
      r = std::max(r, end + 2 - outLength[k]);
    }
  });
}

}  // namespace lumen::regex
