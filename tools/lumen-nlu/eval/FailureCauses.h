// Why the engine gave the wrong intent for a test case, decided from its own
// trace of the query (the JSON object of lumen_engine_explain). The first
// cause that applies, in this order:
//
//   engine_failed          the pipeline failed (error code, stage, and for
//                          the parser the intent and rule that raised)
//   intent_not_configured  the expected intent is not in the configuration
//   no_tags                the tagger found no tag
//   combination_cap        the cap stopped the search before a combination
//                          whose every tag the expected intent's slots take
//   slots_do_not_fit       no combination's tags fit the expected intent's
//                          slots, so it was never tried
//   no_rule_matched        the expected intent was tried, but none of its
//                          rules took any of its tagged queries
//   lost_ranking           it matched, but another candidate ranked higher
//                          (by coverage, slot count or order)
//   unexpected_intent      "unknown" was expected and an intent came back
//
// and trace_differs when the traced run answered otherwise than Process did
// (then the trace does not describe the answer scored). docs/evaluation.md
// describes them.
#ifndef LUMEN_NLU_EVAL_FAILURE_CAUSES_H_
#define LUMEN_NLU_EVAL_FAILURE_CAUSES_H_

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "eval/Evaluation.h"

namespace lumen::cli {

// The cause of a wrong intent: explanation is the library's object for the
// case's query with no list cut short, got the intent Process answered.
Cause DiagnoseWrongIntent(const rapidjson::Value& explanation, const std::string& expected,
                          const std::string& got);

// Traces from the engine the library's exports installed in this process
// (lumen_installed_engine), asked only for the cases that need one.
class TraceSource {
 public:
  // Throws ToolError when no engine is installed.
  TraceSource();
  ~TraceSource();
  TraceSource(const TraceSource&) = delete;
  TraceSource& operator=(const TraceSource&) = delete;

  // The explanation of query, asked with context (none: null), with every
  // list whole.
  std::string Explain(const std::string& query,
                      const std::map<std::string, std::string>* context = nullptr) const;

  // Why outcome's intent was wrong.
  Cause Diagnose(const Outcome& outcome) const;

  // The sentence template that matched outcome's query best, whether or not
  // it answered (the trace's "template" and "group"); none when no
  // template matched at all.
  std::optional<NearestTemplate> Nearest(const Outcome& outcome) const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_FAILURE_CAUSES_H_
