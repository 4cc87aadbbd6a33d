// Everything the pipeline did for one query, gathered from the engine's
// query trace into the form explain prints.
#ifndef LUMEN_NLU_EXPLAIN_EXPLANATION_H_
#define LUMEN_NLU_EXPLAIN_EXPLANATION_H_

#include <optional>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "common/QueryTrace.h"
#include "engine/NluEngine.h"

namespace lumen::cli {

struct ExplainedCandidate {
  size_t index = 0;      // into trace.candidates
  std::string intent;    // its key
  int64_t coverage = 0;  // characters its slots cover, as the ranker counts
  size_t slotCount = 0;
  size_t combination = 0;  // the combination it came from
  std::string rule;        // the rule that matched, UTF-8
  size_t ruleIndex = 0;
};

struct Explanation {
  std::string query;
  int64_t version = 0;
  uint32_t cap = 0;
  QueryTrace trace;
  std::vector<ExplainedCandidate> candidates;
  std::optional<size_t> winner;  // index into candidates
  NluResult answer;              // the traced run's answer
  NluResult processAnswer;       // the answer of the untraced pipeline
};

// Runs query through engine once with a trace and once the way Process
// does, and links every candidate to its combination and rule.
Explanation Explain(const NluEngine& engine, const std::string& query);

// Which stage failed for an error code, "" for 0.
std::string FailedStage(int32_t errorCode);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EXPLAIN_EXPLANATION_H_
