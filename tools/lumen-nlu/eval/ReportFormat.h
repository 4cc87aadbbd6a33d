// The two forms of an evaluation report: readable text and one JSON object.
#ifndef LUMEN_NLU_EVAL_REPORT_FORMAT_H_
#define LUMEN_NLU_EVAL_REPORT_FORMAT_H_

#include <string>

#include "eval/Evaluation.h"

namespace lumen::cli {

// Figures, the latencies, the per-intent and per-slot tables, the causes
// of the wrong intents and the failures kept (with the slots that differ
// and the cause); ends with '\n'.
std::string ReportText(const EvalReport& report);

// One object: "queries", "intent_correct", "intent_accuracy",
// "slot_precision", "slot_recall", "slot_f1", "slots" (the counts),
// "failed", "latency_us" {"p50", "p95", "p99", "max", "mean"},
// "per_intent" [{"intent", "support", "correct", "accuracy",
// "confusion" {"intent", "count"} or null}], "per_slot" [{"key",
// "precision", "recall", "f1", "true_positives", "given", "expected"}],
// "failure_causes" {cause: count}, "failures" [{"line", "query", "expected"
// {"intent", "slots"}, "got" {"intent", "slots"}, "slots_scored",
// "missing", "unexpected", "cause", "cause_detail"}]; "cause" and
// "cause_detail" are null when the intent was right. No line end.
std::string ReportJson(const EvalReport& report);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_REPORT_FORMAT_H_
