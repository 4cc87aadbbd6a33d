// The records that travel through the query pipeline.
#ifndef LUMEN_COMMON_INTENT_RESULT_H_
#define LUMEN_COMMON_INTENT_RESULT_H_

#include <cstdint>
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
struct IntentResult {
  int64_t version = 0;
  std::string intent;
  WString query;
  std::vector<Tag> slots;
};

}  // namespace lumen

#endif  // LUMEN_COMMON_INTENT_RESULT_H_
