// How a query is matched beyond the raw text: the configuration's opt-in
// "options" member. All off, an engine matches exactly as it always has.
#ifndef LUMEN_CONFIG_MATCH_OPTIONS_H_
#define LUMEN_CONFIG_MATCH_OPTIONS_H_

#include <cstdint>

namespace lumen {

// Typo-tolerant vocabulary matching (the option "fuzzy"): off while
// maxEdits is 0.
struct FuzzyMatching {
  static constexpr uint32_t kMaxEdits = 2;
  // The most edits (insertions, deletions, substitutions, swaps of two
  // adjacent characters) a word may take, 0 to kMaxEdits.
  uint32_t maxEdits = 0;
  // The shortest vocabulary word (in code points) that may take an edit.
  uint32_t minWordLength = 5;

  bool on() const { return maxEdits > 0; }
  bool operator==(const FuzzyMatching&) const = default;
};

struct MatchOptions {
  // Words, patterns and rules match regardless of case (Unicode simple
  // case folding, one code point to one, so positions never move).
  bool caseInsensitive = false;
  // The text rules are matched against leaves out the punctuation,
  // separators and controls at either end that no tag covers.
  bool trimPunctuation = false;
  // A run of whitespace outside tags matches like one space.
  bool collapseWhitespace = false;
  // The combination without tags is tried too, with every intent: a rule
  // that matches the whole query as it is answers it, below any candidate
  // with slots.
  bool matchWithoutTags = false;
  // A vocabulary word tags only where it starts and ends at a word
  // boundary (IsWordCharacter, common/UnicodeProperties.h).
  bool wholeWords = false;
  // A template's spaces may also match nothing (templates only: no stage
  // of the tagger or the parser reads it).
  bool ignoreWhitespace = false;
  // Vocabulary words also tag with a few typing errors, whole words only,
  // when the query has no candidate otherwise (docs/matching.md).
  FuzzyMatching fuzzy = {};

  bool any() const {
    return caseInsensitive || trimPunctuation || collapseWhitespace || matchWithoutTags ||
           wholeWords || fuzzy.on();
  }
  bool operator==(const MatchOptions&) const = default;
};

}  // namespace lumen

#endif  // LUMEN_CONFIG_MATCH_OPTIONS_H_
