// The last stage of a query: picks the candidate whose slots cover the most
// characters of the query, then the one with the fewest slots, then the one
// the parser produced first (RanksBefore, common/ParsedQuery.h, which the
// parser's best-first search shares). Stateless.
#ifndef LUMEN_RANKER_RANKER_H_
#define LUMEN_RANKER_RANKER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/IntentResult.h"
#include "common/ParsedQuery.h"

namespace lumen {

class Ranker {
 public:
  // An answer's score (docs/ranking.md): coverage characters as a share of
  // a query of length characters, in [0, 1], rounded to four decimals; 0
  // for the empty query.
  static double Score(int64_t coverage, size_t length);

  // The index of the best score. REQUIRES: scores is not empty.
  static size_t Best(const std::vector<CandidateScore>& scores);

  // The index of the chosen candidate of parsed, nothing when there is none
  // (the answer is "unknown"). On failure prints "ranker process
  // exception!", sets errorCode to -3 and returns nothing.
  std::optional<size_t> Choose(const ParsedQuery& parsed, int32_t& errorCode) const;

  // The record form: a copy of the chosen candidate record, or the
  // "unknown" record (the whole query, no slots) when there is none. On
  // failure prints "ranker process exception!", sets errorCode to -3 and
  // returns the "unknown" record. The pipeline calls Choose; this form
  // serves the ranker's own tests (tests/ranker/RankerTest.cpp).
  IntentResult Process(const char* query, const std::vector<IntentResult>& candidates,
                       int32_t& errorCode) const;
};

}  // namespace lumen

#endif  // LUMEN_RANKER_RANKER_H_
