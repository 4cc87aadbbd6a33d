// One query from the host's text to its NluResult, as Process answers it.
#ifndef LUMEN_ENGINE_QUERY_PIPELINE_H_
#define LUMEN_ENGINE_QUERY_PIPELINE_H_

#include <optional>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "engine/NluEngine.h"

namespace lumen {

// Answers one query with the installed engine, prints "result :" and one
// "slotkey:" line per slot, and converts the answer for the host. The query
// ends at its first zero byte. A failure anywhere gives the empty result.
NluResult ProcessQuery(const std::string& query);

// The same with a given engine (null: no engine installed). errorCode, when
// given, receives the pipeline's error code (0 for an answer); canonical,
// when given, the canonical value of each slot (NluEngine::CanonicalValues);
// context, the query's context (null: none); response, the answer's
// template response.
NluResult ProcessQueryWith(const NluEngine* engine, const std::string& query,
                           int32_t* errorCode = nullptr,
                           std::vector<std::optional<std::string>>* canonical = nullptr,
                           const TemplateContext* context = nullptr,
                           std::optional<std::string>* response = nullptr, double* score = nullptr,
                           std::vector<uint32_t>* edits = nullptr);

// The edits of each of answer's slots (the option fuzzy), in the slots'
// order: 0 for a slot that matched as written.
std::vector<uint32_t> SlotEdits(const IntentResult& answer);

// One of a query's alternatives, for the host.
struct AlternativeAnswer {
  NluResult record;
  std::vector<std::optional<std::string>> canonical;  // one per slot of record
  std::optional<std::string> response;
  double score = 0;
  std::vector<uint32_t> edits;  // one per slot of record (SlotEdits)
};

// The answer ProcessQueryWith gives (printed as it prints it), and in
// alternatives (when given) up to max alternatives of the query
// (NluEngine::ProcessAlternatives), each converted for the host. errorCode
// as for ProcessQueryWith; a failed query has no alternatives.
AlternativeAnswer ProcessAlternativesWith(const NluEngine* engine, const std::string& query,
                                          size_t max, int32_t* errorCode,
                                          std::vector<AlternativeAnswer>* alternatives,
                                          const TemplateContext* context = nullptr);

// The reference instant of a query's context: its member "now" (reserved
// for it), an ISO 8601 date and time with a UTC offset; nothing when the
// context has none or it does not read, and then *malformed (when given) is
// true for a "now" that does not read.
std::optional<ReferenceTime> ContextReference(const TemplateContext* context,
                                              bool* malformed = nullptr);

// The lines Process prints for an answer, joined by '\n' without a final
// one: "result :" and the intent, then "slotkey:KEY, slotvalue:VALUE" per
// slot.
std::string AnswerLines(const IntentResult& answer);

// The host-side record of an engine answer. A slot with no place in the
// query (a template's constant or context slot) has start -1 and length 0.
NluResult ToNluResult(const IntentResult& answer);

}  // namespace lumen

#endif  // LUMEN_ENGINE_QUERY_PIPELINE_H_
