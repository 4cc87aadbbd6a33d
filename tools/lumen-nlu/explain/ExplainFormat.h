// The two forms of an explanation: readable text and one JSON object.
#ifndef LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
#define LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_

#include <string>

#include "explain/Explanation.h"

namespace lumen::cli {

// Tags, combinations, the intents tried per combination (with
// verboseAttempts also those whose slots do not fit), candidates, winner
// and answer; ends with '\n'.
std::string ExplanationText(const Explanation& e, bool verboseAttempts);

// {"query", "version", "error_code", "tags", "combinations",
// "combinations_capped", "cap", "attempts", "candidates", "winner",
// "answer"}; no line end.
std::string ExplanationJson(const Explanation& e);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
