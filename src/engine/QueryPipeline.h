// One query from the host's text to its NluResult, as Process answers it.
#ifndef LUMEN_ENGINE_QUERY_PIPELINE_H_
#define LUMEN_ENGINE_QUERY_PIPELINE_H_

#include <string>

#include "CorvelLumenNlu.h"
#include "engine/NluEngine.h"

namespace lumen {

// Answers one query with the installed engine, prints "result :" and one
// "slotkey:" line per slot, and converts the answer for the host. The query
// ends at its first zero byte. A failure anywhere gives the empty result.
NluResult ProcessQuery(const std::string& query);

// The same with a given engine (null: no engine installed).
NluResult ProcessQueryWith(const NluEngine* engine, const std::string& query);

// The host-side record of an engine answer.
NluResult ToNluResult(const IntentResult& answer);

}  // namespace lumen

#endif  // LUMEN_ENGINE_QUERY_PIPELINE_H_
