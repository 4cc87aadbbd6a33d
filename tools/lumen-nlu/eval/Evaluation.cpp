#include "eval/Evaluation.h"

#include <algorithm>
#include <cmath>

namespace lumen::cli {

namespace {

double Ratio(size_t numerator, size_t denominator, double whenEmpty) {
  return denominator == 0 ? whenEmpty
                          : static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Pairs of given that can be matched to distinct pairs of expected.
size_t MatchedPairs(std::vector<SlotPair> given, std::vector<SlotPair> expected) {
  std::sort(given.begin(), given.end());
  std::sort(expected.begin(), expected.end());
  std::vector<SlotPair> common;
  std::set_intersection(given.begin(), given.end(), expected.begin(), expected.end(),
                        std::back_inserter(common));
  return common.size();
}

}  // namespace

double EvalReport::intentAccuracy() const { return Ratio(intentCorrect, queries, 0.0); }
double EvalReport::slotPrecision() const { return Ratio(slotTruePositives, slotsGiven, 1.0); }
double EvalReport::slotRecall() const { return Ratio(slotTruePositives, slotsExpected, 1.0); }
double EvalReport::slotF1() const {
  const double p = slotPrecision();
  const double r = slotRecall();
  return p + r == 0 ? 0.0 : 2 * p * r / (p + r);
}

Percentiles ComputePercentiles(std::vector<int64_t> samples) {
  Percentiles out;
  if (samples.empty()) return out;
  std::sort(samples.begin(), samples.end());
  auto rank = [&samples](double p) {
    // Nearest rank: the smallest sample with at least p of all at or below it.
    const auto n = static_cast<double>(samples.size());
    const size_t index = static_cast<size_t>(std::ceil(p * n));
    return samples[std::clamp<size_t>(index, 1, samples.size()) - 1];
  };
  out.p50 = rank(0.50);
  out.p95 = rank(0.95);
  out.p99 = rank(0.99);
  out.max = samples.back();
  double sum = 0;
  for (const int64_t s : samples) sum += static_cast<double>(s);
  out.mean = sum / static_cast<double>(samples.size());
  return out;
}

void Evaluation::Add(const TestCase& test, Answer answer, int64_t latencyMicros) {
  ++report_.queries;
  latencies_.push_back(latencyMicros);

  IntentCounts& counts = intents_[test.intent];
  ++counts.support;
  const bool intentRight = answer.intent == test.intent;
  if (intentRight) {
    ++report_.intentCorrect;
    ++counts.correct;
  } else {
    ++counts.wrong[answer.intent];
  }

  const size_t matched = MatchedPairs(answer.slots, test.slots);
  report_.slotTruePositives += matched;
  report_.slotsGiven += answer.slots.size();
  report_.slotsExpected += test.slots.size();
  const bool slotsRight = matched == answer.slots.size() && matched == test.slots.size();

  if (!intentRight || !slotsRight) {
    ++report_.failed;
    if (report_.failures.size() < maxFailures_) {
      report_.failures.push_back(Failure{&test, std::move(answer)});
    }
  }
}

EvalReport Evaluation::Finish() const {
  EvalReport report = report_;
  for (const auto& [intent, counts] : intents_) {
    IntentRow row;
    row.intent = intent;
    row.support = counts.support;
    row.correct = counts.correct;
    for (const auto& [wrong, n] : counts.wrong) {
      if (n > row.confusionCount) {  // ties: the first name in byte order
        row.confusion = wrong;
        row.confusionCount = n;
      }
    }
    report.perIntent.push_back(std::move(row));
  }
  std::stable_sort(report.perIntent.begin(), report.perIntent.end(),
                   [](const IntentRow& a, const IntentRow& b) { return a.support > b.support; });
  report.latencyMicros = ComputePercentiles(latencies_);
  return report;
}

}  // namespace lumen::cli
