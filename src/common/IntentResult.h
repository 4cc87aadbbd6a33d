// The records that travel through the query pipeline.
#ifndef LUMEN_COMMON_INTENT_RESULT_H_
#define LUMEN_COMMON_INTENT_RESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/WideString.h"

namespace lumen {

// One finding of the tagger; in candidates and answers, one slot.
struct Tag {
  std::string name;    // vocabulary or regular-expression vocabulary name
  WString text;        // the matched stretch of the query
  uint32_t start = 0;  // index of its first character in the wide query
  int32_t length = 0;  // number of wide characters
};

// One finding as the query pipeline carries it: a stretch of the query and
// the index of its name in the tagger's sorted name table (so comparing
// indices compares names). Its text is the stretch itself, never a copy:
// a query may have a million tags, and each would otherwise hold its text.
struct TagSpan {
  uint32_t name = 0;
  uint32_t start = 0;
  int32_t length = 0;
};

// The tagger's findings (slots only), a parser candidate, or the ranked
// answer. The default value is the pipeline's empty result.
// What an answer from a sentence template says of one slot beyond its tag.
struct SlotDetail {
  std::optional<std::string> canonical;
  bool placed = true;  // false: a constant or context slot, with no place in the query
};

// A slot that matched a vocabulary word with edits (the option fuzzy).
struct FuzzySlot {
  uint32_t edits = 0;  // 0: the slot matched as written
  WString word;        // the vocabulary word matched (as the index holds it); empty with 0 edits
};

struct IntentResult {
  int64_t version = 0;
  std::string intent;
  WString query;
  std::vector<Tag> slots;
  // An answer from a template: one entry per slot, and the group's
  // "response"; empty for every other answer.
  std::vector<SlotDetail> slotDetails;
  std::optional<std::string> response;
  // The answer's score in [0, 1] (docs/ranking.md): the share of the
  // query's characters its slots or template words cover; 0 for "unknown".
  double score = 0;
  // An answer with a slot matched with edits: one entry per slot; empty for
  // every other answer.
  std::vector<FuzzySlot> fuzzySlots = {};
};

}  // namespace lumen

#endif  // LUMEN_COMMON_INTENT_RESULT_H_
