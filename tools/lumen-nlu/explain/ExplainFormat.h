// The readable form of an explanation, from the JSON object the library's
// lumen_engine_explain writes (the object `explain --json` prints).
#ifndef LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
#define LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "CorvelLumenNlu.h"
#include "output/ResultFormat.h"

namespace lumen::cli {

// How many tags and candidates, and how many combination and attempt
// lines, the text shows before it summarises the rest (unless all is set):
// the library's default bound on its lists too.
inline constexpr size_t kExplainShown = 1000;

// Tags, combinations, the intents tried per combination (with all, also
// those whose slots do not fit, and everything past kExplainShown),
// candidates, winner and answer; ends with '\n'. explanation is the
// library's object, asked with all when all is set. nullopt when its
// attempts stop inside a combination the text shows in full: the object
// asked with a limit of kExplainShown plus its "intent_count" never does.
std::optional<std::string> ExplanationText(const rapidjson::Value& explanation, bool all);

// The "answer" member of an explanation as the tool's answer record, and
// its slots' canonical values into canonical when given.
NluResult AnswerOf(const rapidjson::Value& answer, SlotCanonicals* canonical = nullptr);

// The "answer" member as ResultJson writes an answer (with its canonical
// values).
std::string AnswerJson(const rapidjson::Value& answer);

// Which stage failed for an error code, "" for 0.
std::string FailedStage(int32_t errorCode);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EXPLAIN_EXPLAIN_FORMAT_H_
