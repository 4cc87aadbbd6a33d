// What the pipeline did for one query, as the JSON object of
// `lumen-nlu explain --json`.
#ifndef LUMEN_CAPI_EXPLAIN_JSON_H_
#define LUMEN_CAPI_EXPLAIN_JSON_H_

#include <cstddef>
#include <string>

#include "engine/NluEngine.h"

namespace lumen::capi {

// How many tags, combinations, attempts and candidates the object lists;
// the rest is counted in "*_left_out" (as the tool does without --all). A
// hostile query may have a million tags, and a thousand intents times the
// combinations make a hundred thousand attempts.
inline constexpr size_t kExplainShown = 1000;

// Runs query (it ends at its first zero byte) through engine with a trace
// and writes {"query", "version", "error_code", "tags", "tags_left_out",
// "combinations", "combinations_left_out", "combinations_capped", "cap",
// "attempts", "attempts_left_out", "candidates", "winner", "answer"}, every
// string valid UTF-8 (a sequence that is not becomes U+FFFD). Attempts are
// those of intents whose slots take every tag of the combination. The
// stages' lines and the answer's lines go to the log as Process prints
// them.
std::string ExplainJson(const NluEngine& engine, const std::string& query);

}  // namespace lumen::capi

#endif  // LUMEN_CAPI_EXPLAIN_JSON_H_
