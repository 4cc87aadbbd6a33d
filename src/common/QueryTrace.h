// What the pipeline did for one query, for tools that explain an answer.
// The stages fill it only when a caller passes one; otherwise they pay one
// null test.
#ifndef LUMEN_COMMON_QUERY_TRACE_H_
#define LUMEN_COMMON_QUERY_TRACE_H_

#include <string>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

struct QueryTrace {
  // One intent tried with one combination.
  struct Attempt {
    size_t combination = 0;  // index into combinations
    std::string intent;      // the intent's key
    bool slotsFit = false;   // false: not tested, its slots do not take every tag
    WString taggedQuery;     // empty unless slotsFit
    int matchedRule = -1;    // index into the intent's rules, -1 for none
  };

  std::vector<Tag> tags;                       // the tagger's findings
  std::vector<std::vector<Tag>> combinations;  // in set order
  bool combinationsCapped = false;             // the cap stopped the search
  std::vector<Attempt> attempts;
  std::vector<IntentResult> candidates;
  int32_t errorCode = 0;
};

}  // namespace lumen

#endif  // LUMEN_COMMON_QUERY_TRACE_H_
