// The two forms of one answer: a JSON object (one line) and a readable
// block.
#ifndef LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_
#define LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_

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

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_
