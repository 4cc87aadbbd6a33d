// Scoring the engine's answers against a test set.
//
// Intent accuracy counts exact matches of the intent key. Slots are scored
// as exact (key, value) pairs, micro-averaged over the whole set: a pair
// the engine gives that the case expects is a true positive (each expected
// pair can be matched once), the others are false positives; expected
// pairs not given are false negatives. With nothing given, precision is 1
// (no false positive); with nothing expected, recall is 1. A case fails
// when its intent or its slots (as a multiset of pairs) differ.
#ifndef LUMEN_NLU_EVAL_EVALUATION_H_
#define LUMEN_NLU_EVAL_EVALUATION_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/TestSet.h"

namespace lumen::cli {

struct Answer {
  std::string intent;
  std::vector<SlotPair> slots;
};

struct Failure {
  const TestCase* test = nullptr;
  Answer got;
};

struct IntentRow {
  std::string intent;
  size_t support = 0;  // cases expecting this intent
  size_t correct = 0;
  std::string confusion;  // the wrong answer given most often; empty if none
  size_t confusionCount = 0;
};

struct Percentiles {
  int64_t p50 = 0;
  int64_t p95 = 0;
  int64_t p99 = 0;
  int64_t max = 0;
  double mean = 0;
};

struct EvalReport {
  size_t queries = 0;
  size_t intentCorrect = 0;
  size_t slotTruePositives = 0;
  size_t slotsGiven = 0;
  size_t slotsExpected = 0;
  size_t failed = 0;
  std::vector<IntentRow> perIntent;  // most support first, then by name
  std::vector<Failure> failures;     // the first ones, in file order
  Percentiles latencyMicros;

  double intentAccuracy() const;
  double slotPrecision() const;
  double slotRecall() const;
  double slotF1() const;
};

// Nearest-rank percentiles of the samples (microseconds); zeros when empty.
Percentiles ComputePercentiles(std::vector<int64_t> samples);

class Evaluation {
 public:
  // Keeps at most maxFailures failures for the report.
  explicit Evaluation(size_t maxFailures) : maxFailures_(maxFailures) {}

  // Scores one answer; test must outlive the report.
  void Add(const TestCase& test, Answer answer, int64_t latencyMicros);

  EvalReport Finish() const;

 private:
  struct IntentCounts {
    size_t support = 0;
    size_t correct = 0;
    std::map<std::string, size_t> wrong;
  };

  size_t maxFailures_;
  EvalReport report_;
  std::map<std::string, IntentCounts> intents_;
  std::vector<int64_t> latencies_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_EVALUATION_H_
