// The last stage of a query: picks the candidate whose slots cover the most
// characters of the query, then the one with the fewest slots, then the one
// the parser produced first. Stateless.
#ifndef LUMEN_RANKER_RANKER_H_
#define LUMEN_RANKER_RANKER_H_

#include <cstdint>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

class Ranker {
 public:
  // Returns a copy of the chosen candidate, or the "unknown" record (the
  // whole query, no slots) when there is none. On failure prints "ranker
  // process exception!", sets errorCode to -3 and returns the "unknown"
  // record.
  IntentResult Process(const char* query, const std::vector<IntentResult>& candidates,
                       int32_t& errorCode) const;
};

}  // namespace lumen

#endif  // LUMEN_RANKER_RANKER_H_
