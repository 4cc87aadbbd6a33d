// Scoring the engine's answers against a test set.
//
// Intent accuracy counts exact matches of the intent key. Slots are scored
// as exact (key, value) pairs, micro-averaged over the whole set and per
// slot key: a pair the engine gives that the case expects is a true
// positive (each expected pair can be matched once), the others are false
// positives; expected pairs not given are false negatives. With nothing
// given, precision is 1 (no false positive); with nothing expected, recall
// is 1. A case without "slots" is scored for its intent only: its answer's
// slots count nowhere. A case fails when its intent or its slots (as a
// multiset of pairs) differ. In a case whose slots of a key give
// "canonical", the answer's slots of that key are paired with their
// canonical values (their text when none resolved).
//
// A case of test YAML (TestCase::byKey) is scored by key: it is right when
// the intent is right and the answer's slot keys are the expected keys,
// each slot's value (its canonical value where it has one, else its text)
// equal to one of the values expected for its key; two texts that both
// read as decimal numbers compare as numbers ("50" equals "50.0"). An
// expected key matched is a true positive, an answer's slot not matched a
// false positive (listed as unexpected), an expected key not matched a
// false negative (listed as missing, its values spelt A|B).
//
// Why an intent was wrong is not known here: the caller asks the engine's
// trace and sets each such outcome's cause (eval/FailureCauses.h).
#ifndef LUMEN_NLU_EVAL_EVALUATION_H_
#define LUMEN_NLU_EVAL_EVALUATION_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "eval/TestSet.h"
#include "output/ResultFormat.h"

namespace lumen::cli {

struct Answer {
  std::string intent;
  std::vector<SlotPair> slots;
  // Each slot's canonical value, in the slots' order; may be empty (none).
  SlotCanonicals canonical;
  double score = 0;        // the answer's (docs/ranking.md)
  double secondScore = 0;  // the second alternative's; 0 when there is none
};

// Why the intent of an answer was wrong: a short stable name and a
// sentence about this query.
struct Cause {
  std::string name;
  std::string detail;
};

// The sentence template the trace found nearest to a case: the one that
// matched best, in its intent's group (docs/templates.md).
struct NearestTemplate {
  std::string intent;
  size_t group = 0;  // the group's place in the intent's "templates"
  std::string sentence;
};

// One case as answered.
struct Outcome {
  const TestCase* test = nullptr;
  Answer got;
  int64_t latencyMicros = 0;
  bool intentRight = false;
  bool failed = false;
  // The pairs expected and not given, and given and not expected; both
  // empty for a case without "slots".
  std::vector<SlotPair> missing;
  std::vector<SlotPair> unexpected;
  std::optional<Cause> cause;  // set for a wrong intent once known
  // Set for a failed case once known, when the trace names a template.
  std::optional<NearestTemplate> nearest;
};

struct IntentRow {
  std::string intent;
  size_t support = 0;  // cases expecting this intent
  size_t correct = 0;
  std::string confusion;  // the wrong answer given most often; empty if none
  size_t confusionCount = 0;
};

struct SlotCounts {
  size_t truePositives = 0;
  size_t given = 0;
  size_t expected = 0;

  double precision() const;
  double recall() const;
  double f1() const;
};

struct SlotRow {
  std::string key;
  SlotCounts counts;
};

struct CauseRow {
  std::string name;
  size_t count = 0;
};

struct Percentiles {
  int64_t p50 = 0;
  int64_t p95 = 0;
  int64_t p99 = 0;
  int64_t max = 0;
  double mean = 0;
};

// One band of scores: the answers whose score is in [min, max) (the last
// band holds 1 too) and the share of them whose intent was right.
struct CalibrationBand {
  double min = 0;
  double max = 0;
  size_t count = 0;
  size_t correct = 0;
};

// The medians of the first answer's score less the second's, over the
// right and over the wrong intents; nothing where there is no case.
struct ScoreMargin {
  std::optional<double> right;
  std::optional<double> wrong;
};

struct EvalReport {
  size_t queries = 0;
  size_t intentCorrect = 0;
  size_t exactCorrect = 0;  // intent and slots right: queries - failed
  bool byKey = false;       // some case was scored by key (test YAML)
  SlotCounts slots;
  size_t failed = 0;
  std::vector<IntentRow> perIntent;  // most support first, then by name
  std::vector<SlotRow> perSlot;      // most expected first, then by key
  // The causes of the wrong intents, most first, then by name; the counts
  // add up to queries - intentCorrect once every cause is set.
  std::vector<CauseRow> failureCauses;
  std::vector<Outcome> outcomes;  // every case, in file order
  std::vector<size_t> failures;   // the first failed outcomes kept, in file order
  Percentiles latencyMicros;
  std::vector<CalibrationBand> calibration;  // ten bands, 0-0.1 to 0.9-1
  ScoreMargin margin;

  double intentAccuracy() const;
  double exactAccuracy() const;
  double slotPrecision() const { return slots.precision(); }
  double slotRecall() const { return slots.recall(); }
  double slotF1() const { return slots.f1(); }
};

// Nearest-rank percentiles of the samples (microseconds); zeros when empty.
Percentiles ComputePercentiles(std::vector<int64_t> samples);

class Evaluation {
 public:
  // Keeps at most maxFailures failures for the report.
  explicit Evaluation(size_t maxFailures) : maxFailures_(maxFailures) {}

  // Scores one answer; test must outlive the report.
  void Add(const TestCase& test, Answer answer, int64_t latencyMicros);

  // Every case added so far, in order.
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  // Sets why outcome i's intent was wrong.
  void SetCause(size_t i, Cause cause) { outcomes_[i].cause = std::move(cause); }
  // Sets the template nearest to matching outcome i.
  void SetNearest(size_t i, NearestTemplate nearest) { outcomes_[i].nearest = std::move(nearest); }

  EvalReport Finish() const;

 private:
  void ScoreByKey(const TestCase& test, const Answer& answer, Outcome& outcome);

  struct IntentCounts {
    size_t support = 0;
    size_t correct = 0;
    std::map<std::string, size_t> wrong;
  };

  size_t maxFailures_;
  size_t queries_ = 0;
  size_t intentCorrect_ = 0;
  size_t failed_ = 0;
  bool byKey_ = false;
  SlotCounts slots_;
  std::map<std::string, SlotCounts> perSlot_;
  std::map<std::string, IntentCounts> intents_;
  std::vector<Outcome> outcomes_;
  std::vector<size_t> failures_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_EVALUATION_H_
