#include "engine/NluEngine.h"

#include "common/Log.h"

namespace lumen {

NluEngine::NluEngine()
    : tagger(std::make_unique<Tagger>()),
      parser(std::make_unique<RegexParser>(kMaxCombinations)),
      ranker(std::make_unique<Ranker>()) {}

void NluEngine::Init(const NluConfig& config, const TemplateListMap* lists) {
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
  templates = templates::TemplateMatcher(templates::CompileTemplates(config, lists));
}

std::vector<std::optional<std::string>> NluEngine::CanonicalValues(
    const IntentResult& answer, const ReferenceTime* reference) const {
  if (!answer.slotDetails.empty()) {
    std::vector<std::optional<std::string>> out;
    for (const SlotDetail& d : answer.slotDetails) out.push_back(d.canonical);
    return out;
  }
  if (values.empty()) return std::vector<std::optional<std::string>>(answer.slots.size());
  return ResolveSlots(values, answer.slots, reference);
}

void NluEngine::StartRuleWarmer() {
  if (parser && !warmer) warmer = std::make_unique<RuleWarmer>(*parser);
}

void NluEngine::TraceTemplate(const templates::TemplateMatch& match, bool answered,
                              QueryTrace& trace) const {
  const templates::Program& program = templates.program();
  const templates::CompiledSentence& sentence = program.sentences[match.sentence];
  const templates::CompiledGroup& group = program.groups[sentence.group];
  QueryTrace::TemplateMatch out;
  out.intent = program.intents[group.intent];
  out.group = group.index;
  out.sentence = sentence.text;
  out.answered = answered;
  out.coverage = match.coverage;
  out.wildcardCharacters = match.wildcardCharacters;
  out.slotCount = match.slotCount;
  for (const templates::TemplateSlot& slot : match.slots) {
    if (slot.wildcard) out.wildcards.emplace_back(slot.name, slot.text);
  }
  out.context.assign(match.context.begin(), match.context.end());
  trace.templateMatch = std::move(out);
}

IntentResult NluEngine::Process(const char* query, int32_t& errorCode, QueryTrace* trace,
                                const TemplateContext* context) const {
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

  // The templates' best match, weighed against the rules' answer.
  std::optional<templates::TemplateMatch> matched;
  if (!templates.empty()) {
    try {
      static const TemplateContext kNoContext;
      matched = templates.Match(tagged->query, context != nullptr ? *context : kNoContext, budget);
    } catch (const std::exception&) {
      LogErrorLine("regex parser process exception!");
      errorCode = -2;
      if (trace != nullptr) trace->errorCode = errorCode;
      return {};
    }
  }
  if (matched && chosen) {
    const ParsedCandidate& winner = parsed->candidates[*chosen];
    int64_t coverage = 0;
    const uint32_t* first = parsed->combinations.begin(winner.combination);
    const uint32_t* last = parsed->combinations.end(winner.combination);
    for (const uint32_t* it = first; it != last; ++it) coverage += parsed->tags[*it].length;
    const auto slots = static_cast<size_t>(last - first);
    const std::string& ruleIntent = parser->intentKey(winner.intent);
    const std::string& templateIntent =
        templates.program()
            .intents[templates.program()
                         .groups[templates.program().sentences[matched->sentence].group]
                         .intent];
    const bool templateFirst =
        templates::RanksAbove(matched->coverage, matched->wildcardCharacters, matched->slotCount,
                              coverage, 0, slots) ||
        (!templates::RanksAbove(coverage, 0, slots, matched->coverage, matched->wildcardCharacters,
                                matched->slotCount) &&
         templateIntent <= ruleIntent);
    if (!templateFirst) {
      if (trace != nullptr) TraceTemplate(*matched, false, *trace);
      matched.reset();
    }
  }
  if (matched && trace != nullptr) TraceTemplate(*matched, true, *trace);

  IntentResult answer;
  answer.version = version;
  if (matched) {
    const templates::Program& program = templates.program();
    const templates::CompiledGroup& group =
        program.groups[program.sentences[matched->sentence].group];
    answer.intent = program.intents[group.intent];
    answer.response = group.response;
    for (templates::TemplateSlot& slot : matched->slots) {
      answer.slots.push_back(Tag{slot.name, std::move(slot.text), slot.placed ? slot.start : 0,
                                 slot.placed ? slot.length : 0});
      answer.slotDetails.push_back(SlotDetail{std::move(slot.canonical), slot.placed});
    }
  } else if (!chosen) {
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
