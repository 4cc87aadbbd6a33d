// The two forms of one answer: a JSON object (one line) and a readable
// block.
#ifndef LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_
#define LUMEN_NLU_OUTPUT_RESULT_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "output/JsonWriter.h"

namespace lumen::cli {

// The canonical value of each slot of an answer, in the slots' order
// (lumen_slot::canonical); nothing where none resolved. Shorter than the
// slots (empty, say) leaves the slots past its end without one.
using SlotCanonicals = std::vector<std::optional<std::string>>;

// The edits each slot took to match its vocabulary word (the option fuzzy,
// lumen_result_slot_edits), in the slots' order; 0 (or past the end) for a
// slot that matched as written.
using SlotEditCounts = std::vector<uint32_t>;

// {"intent":..,"version":..,"query":..,"slots":[{"key":..,"value":..,
// "canonical":..,"start":..,"length":..}]} into writer, as one value;
// "canonical" only in a slot that has one, "edits" (after "length") only in
// one matched with edits.
// A slot with no place in the query (start -1: a template's constant or
// context slot) has no "start" and "length"; response, when given, is the
// member "response" after "slots".
void WriteResultJson(JsonWriter& writer, const NluResult& result,
                     const SlotCanonicals& canonical = {},
                     const std::optional<std::string>& response = std::nullopt,
                     const SlotEditCounts& edits = {});

// One answer among a query's alternatives, with its score.
struct ScoredResult {
  NluResult result;
  SlotCanonicals canonical;
  std::optional<std::string> response;
  double score = 0;
  SlotEditCounts edits;
};

// The object of WriteResultJson with "score" after "slots" and, after
// every other member, "alternatives": each one such an object (with its
// own "score", without "alternatives").
void WriteScoredResultJson(JsonWriter& writer, const ScoredResult& answer,
                           const std::vector<ScoredResult>& alternatives);

// The same object as text, without a line end.
std::string ResultJson(const NluResult& result, const SlotCanonicals& canonical = {},
                       const std::optional<std::string>& response = std::nullopt,
                       const SlotEditCounts& edits = {});

// A readable block: the query, the intent with the version, and the slots
// as a table (with a canonical column when some slot has a canonical
// value, an edits column when some slot matched with edits); ends with
// '\n'. A failed query (empty intent) says so.
std::string ResultText(const NluResult& result, const std::string& askedQuery,
                       const SlotCanonicals& canonical = {}, const SlotEditCounts& edits = {});

// ResultText with a "score:" line after the intent and, when there are
// alternatives, one line per alternative: its rank, intent, score and
// slots.
std::string ScoredResultText(const ScoredResult& answer,
                             const std::vector<ScoredResult>& alternatives,
                             const std::string& askedQuery);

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
