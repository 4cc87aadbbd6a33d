// The two forms of an evaluation report: readable text and one JSON object.
#ifndef LUMEN_NLU_EVAL_REPORT_FORMAT_H_
#define LUMEN_NLU_EVAL_REPORT_FORMAT_H_

#include <string>

#include "eval/Evaluation.h"

namespace lumen::cli {

// Figures, the per-intent table, the failures kept and the latencies;
// ends with '\n'.
std::string ReportText(const EvalReport& report);

// One object: "queries", "intent_correct", "intent_accuracy",
// "slot_precision", "slot_recall", "slot_f1", "slots" (the counts),
// "failed", "latency_us" {"p50", "p95", "p99", "max", "mean"},
// "per_intent" [{"intent", "support", "correct", "accuracy",
// "confusion" {"intent", "count"} or null}], "failures" [{"line", "query",
// "expected" {"intent", "slots"}, "got" {"intent", "slots"}}]. No line end.
std::string ReportJson(const EvalReport& report);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_REPORT_FORMAT_H_
