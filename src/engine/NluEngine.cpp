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
  (void)tagger->Init(config.vocabMap, config.regexVocabMap, config.variableEntrys, config.options,
                     config.builtins);
  LogLine("NluEngine: start parser init");
  parser->Init(config.intentMap, config.options);
  parser->BindTagNames(tagger->tagNames());
  version = config.version;
  options = config.options;
  values = ValueResolver(config);
  return true;
}

std::vector<std::optional<std::string>> NluEngine::CanonicalValues(
    const IntentResult& answer) const {
  if (values.empty()) return std::vector<std::optional<std::string>>(answer.slots.size());
  return ResolveSlots(values, answer.slots);
}

void NluEngine::StartRuleWarmer() {
  if (parser && !warmer) warmer = std::make_unique<RuleWarmer>(*parser);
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
  // One budget for the whole query: every stage draws on it.
  QueryBudget budget;
  std::optional<QueryTags> tagged = tagger->Find(query, budget, errorCode);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0 || !tagged) return {};
  if (trace != nullptr) {
    trace->query = tagged->query;
    trace->tagNames = tagger->tagNames();
    trace->tags = tagged->tags;
  }
  std::optional<ParsedQuery> parsed =
      parser->Parse(tagged->query, std::move(tagged->tags), budget, errorCode, trace);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0 || !parsed) return {};
  if (!ranker) {
    // An engine always has its ranker; without one there is no answer.
    errorCode = -3;
    return {};
  }
  const std::optional<size_t> chosen = ranker->Choose(*parsed, errorCode);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0) return {};

  IntentResult answer;
  answer.version = version;
  if (!chosen) {
    answer.intent = "unknown";
  } else {
    // Only the answer's slots are spelled out as records.
    const ParsedCandidate& winner = parsed->candidates[*chosen];
    answer.intent = parser->intentKey(winner.intent);
    const uint32_t* first = parsed->combinations.begin(winner.combination);
    const uint32_t* last = parsed->combinations.end(winner.combination);
    answer.slots.reserve(static_cast<size_t>(last - first));
    for (const uint32_t* it = first; it != last; ++it) {
      const TagSpan& span = parsed->tags[*it];
      answer.slots.push_back(Tag{tagger->tagNames()[span.name],
                                 tagged->query.substr(span.start, static_cast<size_t>(span.length)),
                                 span.start, span.length});
    }
  }
  answer.query = std::move(tagged->query);
  return answer;
}

}  // namespace lumen
