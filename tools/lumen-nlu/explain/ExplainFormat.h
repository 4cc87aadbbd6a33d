// The two forms of an explanation: readable text and one JSON object.
#ifndef LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
#define LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_

#include <string>

#include "explain/Explanation.h"

namespace lumen::cli {

// How many tags, and how many combination and attempt lines, an
// explanation shows before it summarises the rest (unless all is set): a
// hostile query may have a million tags, and a thousand intents times the
// combinations make a hundred thousand attempts.
inline constexpr size_t kExplainShown = 1000;

// Tags, combinations, the intents tried per combination (with all, also
// those whose slots do not fit, and everything past kExplainShown),
// candidates, winner and answer; ends with '\n'.
std::string ExplanationText(const Explanation& e, bool all);

// {"query", "version", "error_code", "tags", "tags_left_out",
// "combinations", "combinations_left_out", "combinations_capped", "cap",
// "attempts", "attempts_left_out", "candidates", "winner", "answer"}; the
// same bounds as the text, attempts only of intents whose slots fit unless
// all is set; no line end.
std::string ExplanationJson(const Explanation& e, bool all);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
