// What the pipeline did for one query, as the JSON object of
// `lumen-nlu explain --json`.
#ifndef LUMEN_CAPI_EXPLAIN_JSON_H_
#define LUMEN_CAPI_EXPLAIN_JSON_H_

#include <cstddef>
#include <string>

#include "engine/NluEngine.h"

namespace lumen::capi {

// How many tags, combinations, attempts and candidates the object lists by
// default; the rest is counted in "*_left_out". A hostile query may have a
// million tags, and a thousand intents times the combinations make a
// hundred thousand attempts.
inline constexpr size_t kExplainShown = 1000;

struct ExplainOptions {
  // Everything: no bound on the lists, and the attempts also of the intents
  // whose slots do not take every tag of a combination ("slots_fit" false).
  bool all = false;
  size_t shown = kExplainShown;  // the bound on each list without all
};

// Runs query (it ends at its first zero byte) through engine with a trace
// and writes {"query", "version", "error_code", "failure", "tags",
// "tags_left_out", "combinations", "combinations_left_out",
// "combinations_capped", "cap", "intent_count", "attempts",
// "attempts_left_out", "attempts_matched", "candidates",
// "candidates_left_out", "winner", "intents", "intents_left_out",
// "template", "group", "context", "template_match", "answer"}, every string valid UTF-8 (a sequence
// that is not becomes U+FFFD). "failure" is null for an answer, otherwise {"stage" ("tagger",
// "parser", "ranker"), "code", "intent", "rule_index", "rule", "reason"}:
// the intent and rule the parser was testing when it raised (null when it
// was between them, and for the other stages) and what it raised (null
// when unknown). "intent_count" is the number of intents the parser tried
// each combination with (0 when it did not run); "attempts_matched" counts
// the attempts whose rule matched, listed or not. "intents" lists the
// intents of the configuration in key order (bounded as the other lists,
// the rest counted in "intents_left_out") as {"intent", "tried",
// "matched", "fit_past_cap"}: the combinations it was tried with, those
// its rules matched, and whether the cap stopped the search before a
// combination whose every tag its slots take. The stages' lines and the answer's lines go to the
// log as Process prints them.
// context is the query's context for the templates (null: none).
// "template" is the best matching sentence template (null when none
// matched), "group" {"intent", "index"} its group, "context" the match
// context that decided its group's tests, "template_match" {"answered",
// "coverage", "wildcard_characters", "slots", "wildcards": [{"key",
// "value"}]} (answered false: a rule's candidate ranked above it).
std::string ExplainJson(const NluEngine& engine, const std::string& query,
                        const ExplainOptions& options, const TemplateContext* context = nullptr);

}  // namespace lumen::capi

#endif  // LUMEN_CAPI_EXPLAIN_JSON_H_
