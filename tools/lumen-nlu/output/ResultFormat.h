// The two forms of one answer: a JSON object (one line) and a readable
// block.
#ifndef LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_
#define LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_

#include <cstdint>
#include <string>

#include "CorvelLumenNlu.h"
#include "output/JsonWriter.h"

namespace lumen::cli {

// {"intent":..,"version":..,"query":..,"slots":[{"key":..,"value":..,
// "start":..,"length":..}]} into writer, as one value.
void WriteResultJson(JsonWriter& writer, const NluResult& result);

// The same object as text, without a line end.
std::string ResultJson(const NluResult& result);

// A readable block: the query, the intent with the version, and the slots
// as a table; ends with '\n'. A failed query (empty intent) says so.
std::string ResultText(const NluResult& result, const std::string& askedQuery);

// The stage an error code names ("tagger" -1, "parser" -2, "ranker" -3),
// "engine" for any other code.
const char* StageName(int32_t errorCode);

// A query the engine failed (errorCode not 0), in the forms above: the
// empty answer with the query as it was asked (text that is not UTF-8
// repaired with U+FFFD) and "error": {"code": ..., "stage": ...}; a readable
// block naming the stage.
std::string FailedResultJson(int32_t errorCode, const std::string& askedQuery);
std::string FailedResultText(int32_t errorCode, const std::string& askedQuery);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_
