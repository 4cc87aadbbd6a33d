// The query pipeline written as plainly as its definition reads, for tests
// and benchmarks only (never part of the library): each vocabulary probed at
// every (start, length) in its word set, every rule compiled at every test,
// the ranker's sort over all candidates. It is the yardstick for the
// engine's speed and the oracle for its answers.
//
// The regular-expression backend is selectable: the project's regex layer
// (the engine's own dialect translation, so answers must agree exactly), or
// the standard library's std::wregex, as the design names it (slow, and it
// recurses per character, so keep inputs short).
#ifndef LUMEN_TESTS_REFERENCE_REFERENCE_PIPELINE_H_
#define LUMEN_TESTS_REFERENCE_REFERENCE_PIPELINE_H_

#include <memory>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "common/IntentResult.h"
#include "config/NluConfig.h"
#include "reference/TemplateReference.h"
#include "regex/CaseFolding.h"

namespace lumen::reference {

enum class RegexBackend { kLayer, kStd };

// kEveryTest is the literal design (the yardstick for speed); kOnce keeps
// each compiled rule for the pipeline's life, so the oracle is fast enough
// to check thousands of queries. Answers are the same either way.
enum class RuleCompilation { kEveryTest, kOnce };

class ReferencePipeline {
 public:
  ReferencePipeline(const NluConfig& config, RegexBackend backend,
                    RuleCompilation rules = RuleCompilation::kEveryTest);
  ~ReferencePipeline();
  ReferencePipeline(const ReferencePipeline&) = delete;
  ReferencePipeline& operator=(const ReferencePipeline&) = delete;

  // The answer Process gives for query with an engine built from the same
  // configuration (nothing is printed). Sentence templates answer with an
  // empty context; where their order leaves a tie open, the first of the
  // answers Answers gives. Throws TooLarge for templates too large to expand.
  NluResult Process(const std::string& query) const;

  // The answers an engine may give for query with context, as the C
  // interface has them (canonical values of template slots only): one,
  // or several when the documented order ties between the splits of one
  // template; none when the query fails. Throws TooLarge.
  std::vector<Answer> Answers(const std::string& query, const TemplateContext& context) const;

  // The tagger's findings alone; false when tagging failed.
  bool Tag(const std::string& query, std::vector<Tag>* tags) const;

 private:
  struct Patterns;
  struct RuleMemo;
  bool RuleMatches(const WString& text, const WString& rule) const;
  // config.options.caseInsensitive (words, patterns and rules folded); with
  // RegexBackend::kStd only the words fold.
  void ApplyCaseInsensitive();
  WString Probe(WStringView text) const;  // a stretch of the query as looked up
  // The rules' answer (intent "unknown" when none matched) with its
  // coverage; false when the query fails.
  bool RuleAnswer(const std::string& query, IntentResult* answer) const;

  NluConfig config_;
  RegexBackend backend_;
  RuleCompilation rules_;
  regex::CaseMatching caseMatching_ = regex::CaseMatching::kExact;
  std::unique_ptr<RuleMemo> memo_;
  std::unique_ptr<Patterns> patterns_;
  std::unique_ptr<TemplateReference> templates_;
};

}  // namespace lumen::reference

#endif  // LUMEN_TESTS_REFERENCE_REFERENCE_PIPELINE_H_
