#include "engine/NluEngine.h"

#include "common/Log.h"

namespace lumen {

NluEngine::NluEngine()
    : tagger(std::make_unique<Tagger>()),
      parser(std::make_unique<RegexParser>(kMaxCombinations)),
      ranker(std::make_unique<Ranker>()) {}

bool NluEngine::Init(const NluConfig& config) {
  LogLine("NluEngine: start tagger init");
  // The word sets are only indexed, never copied: with millions of words a
  // copy would cost more than the index.
  // A tagger whose patterns failed to build is still used, in whatever state
  // its Init left it.
  (void)tagger->Init(config.vocabMap, config.regexVocabMap, config.variableEntrys);
  LogLine("NluEngine: start parser init");
  parser->Init(config.intentMap);
  version = config.version;
  return true;
}

IntentResult NluEngine::Process(const char* query, int32_t& errorCode, QueryTrace* trace) const {
  if (!tagger) {
    errorCode = 1;
    return {};
  }
  if (!parser) {
    errorCode = 2;
    return {};
  }
  std::vector<IntentResult> candidates;
  {
    std::optional<IntentResult> tagged = tagger->Process(query, errorCode);
    if (trace != nullptr) trace->errorCode = errorCode;
    if (errorCode != 0 || !tagged) return {};
    if (trace != nullptr) trace->tags = tagged->slots;
    candidates = parser->Process(query, *tagged, errorCode, trace);
  }  // the tagger's record goes as soon as the parser is done with it
  if (trace != nullptr) {
    trace->errorCode = errorCode;
    trace->candidates = candidates;
  }
  if (errorCode != 0) return {};
  if (!ranker) {
    // An engine always has its ranker; without one there is no answer.
    errorCode = -3;
    return {};
  }
  IntentResult answer = ranker->Process(query, candidates, errorCode);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0) return {};
  answer.version = version;
  return answer;
}

}  // namespace lumen
