#include "engine/NluEngine.h"

#include <algorithm>
#include <tuple>

#include "common/Log.h"
#include "common/Utf8.h"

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
  parser->Init(config.intentMap, config.options, &tagger->tagNames());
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
  if (!answer.fuzzySlots.empty()) {
    // A slot matched with edits has its word's canonical value, else the
    // word itself.
    std::vector<Tag> slots = answer.slots;
    for (size_t i = 0; i < slots.size() && i < answer.fuzzySlots.size(); ++i) {
      if (answer.fuzzySlots[i].edits > 0) slots[i].text = answer.fuzzySlots[i].word;
    }
    std::vector<std::optional<std::string>> out =
        values.empty() ? std::vector<std::optional<std::string>>(slots.size())
                       : ResolveSlots(values, slots, reference);
    for (size_t i = 0; i < out.size() && i < answer.fuzzySlots.size(); ++i) {
      if (answer.fuzzySlots[i].edits > 0 && !out[i]) out[i] = WideToUtf8(slots[i].text);
    }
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
  return Answer(query, errorCode, trace, context, 1, nullptr);
}

IntentResult NluEngine::ProcessAlternatives(const char* query, size_t max, int32_t& errorCode,
                                            std::vector<IntentResult>& alternatives,
                                            const TemplateContext* context) const {
  alternatives.clear();
  max = std::clamp<size_t>(max, 1, kMaxAlternatives);
  IntentResult answer = Answer(query, errorCode, nullptr, context, max, &alternatives);
  if (errorCode != 0) alternatives.clear();
  return answer;
}

namespace {

bool SameAnswer(const IntentResult& a, const IntentResult& b) {
  if (a.intent != b.intent || a.slots.size() != b.slots.size()) return false;
  for (size_t i = 0; i < a.slots.size(); ++i) {
    const Tag& x = a.slots[i];
    const Tag& y = b.slots[i];
    if (x.name != y.name || x.text != y.text || x.start != y.start || x.length != y.length) {
      return false;
    }
  }
  return true;
}

// The candidates' indexes in the ranker's order; ties keep the parser's.
std::vector<size_t> RankedOrder(const std::vector<CandidateScore>& scores) {
  std::vector<size_t> order(scores.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return RanksBefore(scores[a], scores[b]); });
  return order;
}

// Appends answer unless an earlier alternative is the same answer; its
// score never rises above the one before it.
void AddAlternative(std::vector<IntentResult>& alternatives, IntentResult answer,
                    const WString& query) {
  for (const IntentResult& earlier : alternatives) {
    if (SameAnswer(earlier, answer)) return;
  }
  if (!alternatives.empty()) answer.score = std::min(answer.score, alternatives.back().score);
  answer.query = query;
  alternatives.push_back(std::move(answer));
}

}  // namespace

IntentResult NluEngine::Answer(const char* query, int32_t& errorCode, QueryTrace* trace,
                               const TemplateContext* context, size_t max,
                               std::vector<IntentResult>* alternatives) const {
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
  // More than one answer wants every candidate, not only the ranker's
  // choice: the plain loop, which charges the budget as the search does.
  const bool every = alternatives != nullptr && max > 1;
  std::optional<ParsedQuery> parsed =
      parser->Parse(tagged->query, std::move(tagged->tags), budget, errorCode, trace, every);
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

  const auto scoreOf = [&](size_t candidate) {
    const ParsedCandidate& c = parsed->candidates[candidate];
    int64_t coverage = 0;
    const uint32_t* first = parsed->combinations.begin(c.combination);
    const uint32_t* last = parsed->combinations.end(c.combination);
    for (const uint32_t* it = first; it != last; ++it) coverage += parsed->tags[*it].length;
    return CandidateScore{coverage, static_cast<size_t>(last - first)};
  };
  // Whether the template match ranks before rule candidate `candidate`.
  const auto templateBefore = [&](size_t candidate) {
    const CandidateScore rule = scoreOf(candidate);
    const std::string& ruleIntent = parser->intentKey(parsed->candidates[candidate].intent);
    const std::string& templateIntent =
        templates.program()
            .intents[templates.program()
                         .groups[templates.program().sentences[matched->sentence].group]
                         .intent];
    const templates::TemplateRank fromTemplate{matched->coverage, matched->wildcardCharacters,
                                               matched->slotCount, matched->contextTests};
    const templates::TemplateRank fromRule{rule.coverage, 0, rule.slotCount, 0};
    return templates::RanksAbove(fromTemplate, fromRule) ||
           (!templates::RanksAbove(fromRule, fromTemplate) && templateIntent <= ruleIntent);
  };
  const size_t length = tagged->query.size();
  const auto templateAnswer = [&](templates::TemplateMatch& match, bool take) {
    IntentResult answer;
    answer.version = version;
    const templates::Program& program = templates.program();
    const templates::CompiledGroup& group = program.groups[program.sentences[match.sentence].group];
    answer.intent = program.intents[group.intent];
    answer.response = group.response;
    for (templates::TemplateSlot& slot : match.slots) {
      answer.slots.push_back(Tag{slot.name, take ? std::move(slot.text) : slot.text,
                                 slot.placed ? slot.start : 0, slot.placed ? slot.length : 0});
      answer.slotDetails.push_back(
          SlotDetail{take ? std::move(slot.canonical) : slot.canonical, slot.placed});
    }
    answer.score = Ranker::Score(match.coverage, length);
    return answer;
  };
  // Only an answer's slots are spelled out as records.
  const auto ruleAnswer = [&](size_t candidate) {
    IntentResult answer;
    answer.version = version;
    const ParsedCandidate& c = parsed->candidates[candidate];
    answer.intent = parser->intentKey(c.intent);
    const uint32_t* first = parsed->combinations.begin(c.combination);
    const uint32_t* last = parsed->combinations.end(c.combination);
    answer.slots.reserve(static_cast<size_t>(last - first));
    int64_t coverage = 0;
    for (const uint32_t* it = first; it != last; ++it) {
      const TagSpan& span = parsed->tags[*it];
      coverage += span.length;
      answer.slots.push_back(Tag{tagger->tagNames()[span.name],
                                 tagged->query.substr(span.start, static_cast<size_t>(span.length)),
                                 span.start, span.length});
    }
    answer.score = Ranker::Score(coverage, length);
    return answer;
  };

  if (alternatives != nullptr) {
    // Every candidate in the ranker's order (the first of the best first,
    // as Ranker::Best picks it), the template match where it ranks.
    std::vector<CandidateScore> scores;
    scores.reserve(parsed->candidates.size());
    for (size_t i = 0; i < parsed->candidates.size(); ++i) scores.push_back(scoreOf(i));
    const std::vector<size_t> order = RankedOrder(scores);
    bool templateDone = !matched;
    const auto add = [&](IntentResult answer) {
      AddAlternative(*alternatives, std::move(answer), tagged->query);
    };
    for (size_t k = 0; k < order.size() && alternatives->size() < max; ++k) {
      if (!templateDone && templateBefore(order[k])) {
        add(templateAnswer(*matched, false));
        templateDone = true;
        if (alternatives->size() >= max) break;
      }
      add(ruleAnswer(order[k]));
    }
    if (!templateDone && alternatives->size() < max) add(templateAnswer(*matched, false));
  }

  if (!chosen && !matched && tagger->fuzzy()) {
    // Nothing matched as written: the words again, with edits.
    return FuzzyAnswer(std::move(tagged->query), std::move(parsed->tags), budget, errorCode, trace,
                       max, alternatives);
  }

  if (matched && chosen && !templateBefore(*chosen)) {
    if (trace != nullptr) TraceTemplate(*matched, false, *trace);
    matched.reset();
  }
  if (matched && trace != nullptr) TraceTemplate(*matched, true, *trace);
  IntentResult answer;
  if (matched) {
    answer = templateAnswer(*matched, true);
  } else if (!chosen) {
    answer.version = version;
    answer.intent = "unknown";
  } else {
    answer = ruleAnswer(*chosen);
  }
  answer.query = std::move(tagged->query);
  return answer;
}

IntentResult NluEngine::FuzzyAnswer(WString query, std::vector<TagSpan> tags, QueryBudget& budget,
                                    int32_t& errorCode, QueryTrace* trace, size_t max,
                                    std::vector<IntentResult>* alternatives) const {
  IntentResult unknown;
  unknown.version = version;
  unknown.intent = "unknown";
  std::optional<std::vector<FuzzyTag>> fuzzy = tagger->FindFuzzy(query, tags, budget, errorCode);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0 || !fuzzy) return {};
  if (fuzzy->empty()) {
    unknown.query = std::move(query);
    return unknown;
  }
  // By name, start and length, as FindFuzzy gives them: a tag's edits are
  // found by bisection.
  const std::vector<FuzzyTag>& found = *fuzzy;
  const auto key = [](const TagSpan& t) { return std::tuple(t.name, t.start, t.length); };
  const auto fuzzyOf = [&](const TagSpan& t) -> const FuzzyTag* {
    const auto it =
        std::lower_bound(found.begin(), found.end(), t,
                         [&](const FuzzyTag& a, const TagSpan& b) { return key(a.span) < key(b); });
    return it != found.end() && key(it->span) == key(t) ? &*it : nullptr;
  };
  tags.reserve(tags.size() + found.size());
  for (const FuzzyTag& f : found) tags.push_back(f.span);
  if (trace != nullptr) {
    // The trace shows this pass: every tag, and what the parser made of
    // them.
    const WString kept = trace->query;
    *trace = QueryTrace{};
    trace->query = kept;
    trace->tagNames = tagger->tagNames();
    trace->tags = tags;
    for (const FuzzyTag& f : found) {
      trace->fuzzyTags.push_back(f.span);
      trace->fuzzyEdits.push_back(f.edits);
    }
  }
  // Every candidate: the ranking below weighs the edits, which the
  // parser's best-first search does not know.
  std::optional<ParsedQuery> parsed =
      parser->Parse(query, std::move(tags), budget, errorCode, trace, true);
  if (trace != nullptr) trace->errorCode = errorCode;
  if (errorCode != 0 || !parsed) return {};
  std::vector<const FuzzyTag*> byTag(parsed->tags.size());
  for (size_t i = 0; i < byTag.size(); ++i) byTag[i] = fuzzyOf(parsed->tags[i]);
  budget.Charge(byTag.size() + parsed->candidates.size());

  // Each edit takes one character off its tag's coverage.
  const auto scoreOf = [&](const ParsedCandidate& c) {
    int64_t coverage = 0;
    const uint32_t* first = parsed->combinations.begin(c.combination);
    const uint32_t* last = parsed->combinations.end(c.combination);
    for (const uint32_t* it = first; it != last; ++it) {
      const int64_t edits = byTag[*it] != nullptr ? byTag[*it]->edits : 0;
      coverage += std::max<int64_t>(parsed->tags[*it].length - edits, 0);
    }
    return CandidateScore{coverage, static_cast<size_t>(last - first)};
  };
  std::vector<CandidateScore> scores;
  scores.reserve(parsed->candidates.size());
  for (const ParsedCandidate& c : parsed->candidates) scores.push_back(scoreOf(c));
  const std::vector<size_t> order = RankedOrder(scores);

  const size_t length = query.size();
  const auto answerOf = [&](size_t candidate) {
    IntentResult answer;
    answer.version = version;
    const ParsedCandidate& c = parsed->candidates[candidate];
    answer.intent = parser->intentKey(c.intent);
    const uint32_t* first = parsed->combinations.begin(c.combination);
    const uint32_t* last = parsed->combinations.end(c.combination);
    bool edited = false;
    for (const uint32_t* it = first; it != last; ++it) {
      const TagSpan& span = parsed->tags[*it];
      answer.slots.push_back(Tag{tagger->tagNames()[span.name],
                                 query.substr(span.start, static_cast<size_t>(span.length)),
                                 span.start, span.length});
      const FuzzyTag* f = byTag[*it];
      answer.fuzzySlots.push_back(f != nullptr ? FuzzySlot{f->edits, f->word} : FuzzySlot{});
      edited = edited || f != nullptr;
    }
    if (!edited) answer.fuzzySlots.clear();
    answer.score = Ranker::Score(scores[candidate].coverage, length);
    return answer;
  };
  if (order.empty()) {
    unknown.query = std::move(query);
    return unknown;
  }
  if (alternatives != nullptr) {
    for (size_t k = 0; k < order.size() && alternatives->size() < max; ++k) {
      AddAlternative(*alternatives, answerOf(order[k]), query);
    }
  }
  IntentResult answer = answerOf(order.front());
  answer.query = std::move(query);
  return answer;
}

}  // namespace lumen
