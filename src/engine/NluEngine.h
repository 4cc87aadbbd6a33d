// The engine: its three stages and the version of the configuration it was
// built from.
//
// An engine is built completely (Init) before anyone can query it, and is
// immutable afterwards: Process may run on any number of threads at once.
#ifndef LUMEN_ENGINE_NLU_ENGINE_H_
#define LUMEN_ENGINE_NLU_ENGINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "common/QueryTrace.h"
#include "config/MatchOptions.h"
#include "config/NluConfig.h"
#include "engine/RuleWarmer.h"
#include "parser/RegexParser.h"
#include "ranker/Ranker.h"
#include "tagger/Tagger.h"
#include "templates/TemplateMatcher.h"
#include "values/ValueResolver.h"

namespace lumen {

class NluEngine {
 public:
  static constexpr uint32_t kMaxCombinations = 128;

  // Creates the three stages, in the order tagger, parser, ranker.
  NluEngine();
  NluEngine(const NluEngine&) = delete;
  NluEngine& operator=(const NluEngine&) = delete;

  // Builds the stages from config, printing "NluEngine: start tagger init"
  // and "NluEngine: start parser init". A tagger that failed to build some
  // patterns is kept as it is; nothing else fails but memory, which throws.
  // lists (run-time lists, may be null) replace the configuration's lists
  // of the same name in its templates.
  void Init(const NluConfig& config, const TemplateListMap* lists = nullptr);

  // Runs tagger, parser and ranker over a zero-terminated UTF-8 query.
  // A stage that fails sets errorCode to its own code (-1 tagger, -2
  // parser, -3 ranker) and the answer is the empty result; otherwise the
  // ranked answer with this engine's version.
  // With trace, the stages also record what they did. context is the
  // query's context for the templates (null: none).
  IntentResult Process(const char* query, int32_t& errorCode, QueryTrace* trace = nullptr,
                       const TemplateContext* context = nullptr) const;

  // The most answers a query's alternatives may hold.
  static constexpr size_t kMaxAlternatives = 16;

  // Process's answer to query, and in alternatives up to max answers
  // (max clamped to [1, kMaxAlternatives]), distinct by intent and slots,
  // in the ranker's order, each with its score (docs/ranking.md), which
  // never rises along the list; the first is the answer. alternatives is
  // empty for "unknown", and for a failed query (errorCode set as Process
  // sets it).
  IntentResult ProcessAlternatives(const char* query, size_t max, int32_t& errorCode,
                                   std::vector<IntentResult>& alternatives,
                                   const TemplateContext* context = nullptr) const;

  // The canonical value of each of answer's slots (its text as the
  // configuration's "values" and "valueKinds" name it), in the slots'
  // order; nothing where a slot has none. The date kinds resolve against
  // reference, or the host's clock when it is null. Safe on any number of
  // threads.
  std::vector<std::optional<std::string>> CanonicalValues(
      const IntentResult& answer, const ReferenceTime* reference = nullptr) const;

  // Starts compiling the rules in the background (RuleWarmer), for an
  // engine about to be installed. Call once, after Init.
  void StartRuleWarmer();

 private:
  // The answer of the option fuzzy to a query that has no candidate
  // otherwise: its tags (parsed, in any order) with the fuzzy tags beside
  // them, parsed again and ranked with each edit taking one character off
  // its tag's coverage (docs/ranking.md); "unknown" when still nothing
  // matches. Fills alternatives as Answer does.
  IntentResult FuzzyAnswer(WString query, std::vector<TagSpan> tags, QueryBudget& budget,
                           int32_t& errorCode, QueryTrace* trace, size_t max,
                           std::vector<IntentResult>* alternatives) const;
  // Records a template match in trace (answered: it is the answer).
  void TraceTemplate(const templates::TemplateMatch& match, bool answered, QueryTrace& trace) const;

 public:
  std::unique_ptr<Tagger> tagger;
  std::unique_ptr<RegexParser> parser;
  std::unique_ptr<Ranker> ranker;
  int64_t version = 0;
  MatchOptions options;                  // the configuration's, as the stages apply them
  ValueResolver values;                  // the configuration's values and valueKinds
  templates::TemplateMatcher templates;  // the configuration's sentence templates

 private:
  // Process and ProcessAlternatives: with alternatives, also fills it with
  // up to max answers.
  IntentResult Answer(const char* query, int32_t& errorCode, QueryTrace* trace,
                      const TemplateContext* context, size_t max,
                      std::vector<IntentResult>* alternatives) const;

 public:
  // Declared after the stages it reads, so that it stops before they go.
  std::unique_ptr<RuleWarmer> warmer;
};

}  // namespace lumen

#endif  // LUMEN_ENGINE_NLU_ENGINE_H_
