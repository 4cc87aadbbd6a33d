// What the pipeline did for one query, for tools that explain an answer.
// The stages fill it only when a caller passes one; otherwise they pay one
// null test.
//
// Everything refers to the query by position, as the pipeline does: a
// trace of a long query with many tags and intents holds each text once.
#ifndef LUMEN_COMMON_QUERY_TRACE_H_
#define LUMEN_COMMON_QUERY_TRACE_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

struct QueryTrace {
  // One intent whose slots take every tag of a combination, tested with its
  // tagged query. Intents that do not fit a combination are not tried and
  // not listed.
  struct Attempt {
    uint32_t combination = 0;  // index into combinations
    uint32_t intent = 0;       // index into intents
    int32_t matchedRule = -1;  // index into the intent's rules, -1 for none
  };
  struct Candidate {
    uint32_t intent = 0;
    uint32_t combination = 0;
  };

  WString query;                      // the query in wide text
  std::vector<std::string> tagNames;  // a tag's name indexes this
  std::vector<TagSpan> tags;          // as the tagger found them
  std::vector<TagSpan> sortedTags;    // by position; combinations index these
  // Combination c is sortedTags[combinationItems[i]] for i in
  // [combinationOffsets[c], combinationOffsets[c + 1]).
  std::vector<uint32_t> combinationItems;
  std::vector<uint32_t> combinationOffsets{0};
  bool combinationsCapped = false;     // the cap stopped the search
  std::vector<std::string> intents;    // the intent keys, in key order
  std::vector<WString> taggedQueries;  // by combination; empty when no intent fit
  std::vector<Attempt> attempts;       // in combination-then-intent order
  std::vector<Candidate> candidates;   // in the parser's order
  // By intent, when the cap stopped the search: whether a combination whose
  // every tag the intent's slots take was left out (a longer chain of such
  // tags than those listed, or one the listed ones do not spell). Empty
  // when the cap was not reached.
  std::vector<bool> fitPastCap;
  // The best match of the sentence templates, when one matched.
  struct TemplateMatch {
    std::string intent;
    uint32_t group = 0;  // the group's place in the intent's "templates"
    WString sentence;
    bool answered = false;  // false: a rules' candidate ranked above it
    int64_t coverage = 0;
    int64_t wildcardCharacters = 0;
    size_t slotCount = 0;
    std::vector<std::pair<std::string, WString>> wildcards;    // slot and text
    std::vector<std::pair<std::string, std::string>> context;  // the match context
  };
  std::optional<TemplateMatch> templateMatch;
  // The tags the option fuzzy added (it ran when nothing matched as
  // written: the trace is then of its pass), by name, start and length,
  // and each one's edits, which the ranking takes off its coverage.
  std::vector<TagSpan> fuzzyTags;
  std::vector<uint32_t> fuzzyEdits;
  int32_t errorCode = 0;
  // When the parser raised: the intent and its rule under test at the time
  // (-1 when it was between rules or intents), and what was raised.
  int32_t failedIntent = -1;
  int32_t failedRule = -1;
  std::string failure;

  size_t combinationCount() const { return combinationOffsets.size() - 1; }
  // The edits of tag (0 unless the option fuzzy added it).
  uint32_t EditsOf(const TagSpan& tag) const {
    const auto key = [](const TagSpan& t) { return std::tuple(t.name, t.start, t.length); };
    const auto it =
        std::lower_bound(fuzzyTags.begin(), fuzzyTags.end(), tag,
                         [&](const TagSpan& a, const TagSpan& b) { return key(a) < key(b); });
    return it != fuzzyTags.end() && key(*it) == key(tag)
               ? fuzzyEdits[static_cast<size_t>(it - fuzzyTags.begin())]
               : 0;
  }
  WStringView Text(const TagSpan& tag) const {
    return WStringView(query).substr(tag.start, static_cast<size_t>(tag.length));
  }
};

}  // namespace lumen

#endif  // LUMEN_COMMON_QUERY_TRACE_H_
