#include "eval/Evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace lumen::cli {

namespace {

double Ratio(size_t numerator, size_t denominator, double whenEmpty) {
  return denominator == 0 ? whenEmpty
                          : static_cast<double>(numerator) / static_cast<double>(denominator);
}

// The pairs of a not matched by distinct pairs of b, sorted.
std::vector<SlotPair> Unmatched(std::vector<SlotPair> a, std::vector<SlotPair> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<SlotPair> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return rest;
}

// The answer's slots as test scores them: by canonical value (the text
// when none resolved) for the keys it names so.
std::vector<SlotPair> ScoredSlots(const TestCase& test, const Answer& answer) {
  if (test.canonicalKeys.empty()) return answer.slots;
  std::vector<SlotPair> scored = answer.slots;
  for (size_t i = 0; i < scored.size() && i < answer.canonical.size(); ++i) {
    const bool byCanonical =
        std::binary_search(test.canonicalKeys.begin(), test.canonicalKeys.end(), scored[i].first);
    if (byCanonical && answer.canonical[i]) scored[i].second = *answer.canonical[i];
  }
  return scored;
}

// Whether a slot's value is one a test expects: the same text, or two
// decimal numbers of the same value.
bool SameValue(const std::string& given, const std::string& expected) {
  if (given == expected) return true;
  static const std::regex kDecimal(R"([-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?)");
  if (!std::regex_match(given, kDecimal) || !std::regex_match(expected, kDecimal)) return false;
  return std::strtod(given.c_str(), nullptr) == std::strtod(expected.c_str(), nullptr);
}

}  // namespace

double EvalReport::intentAccuracy() const { return Ratio(intentCorrect, queries, 0.0); }
double EvalReport::exactAccuracy() const { return Ratio(exactCorrect, queries, 0.0); }
double SlotCounts::precision() const { return Ratio(truePositives, given, 1.0); }
double SlotCounts::recall() const { return Ratio(truePositives, expected, 1.0); }
double SlotCounts::f1() const {
  const double p = precision();
  const double r = recall();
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
  ++queries_;
  Outcome outcome;
  outcome.test = &test;
  outcome.latencyMicros = latencyMicros;

  IntentCounts& counts = intents_[test.intent];
  ++counts.support;
  outcome.intentRight = answer.intent == test.intent;
  if (outcome.intentRight) {
    ++intentCorrect_;
    ++counts.correct;
  } else {
    ++counts.wrong[answer.intent];
  }

  if (test.byKey) {
    ScoreByKey(test, answer, outcome);
  } else if (test.hasSlots) {
    const std::vector<SlotPair> given = ScoredSlots(test, answer);
    outcome.missing = Unmatched(test.slots, given);
    outcome.unexpected = Unmatched(given, test.slots);
    const size_t matched = given.size() - outcome.unexpected.size();
    slots_.truePositives += matched;
    slots_.given += given.size();
    slots_.expected += test.slots.size();
    // A pair given is a true positive of its key unless it is unexpected.
    for (const auto& [key, value] : given) {
      ++perSlot_[key].given;
      ++perSlot_[key].truePositives;
    }
    for (const auto& [key, value] : outcome.unexpected) --perSlot_[key].truePositives;
    for (const auto& [key, value] : test.slots) ++perSlot_[key].expected;
  }
  outcome.failed = !outcome.intentRight || !outcome.missing.empty() || !outcome.unexpected.empty();
  outcome.got = std::move(answer);
  if (outcome.failed) {
    ++failed_;
    if (failures_.size() < maxFailures_) failures_.push_back(outcomes_.size());
  }
  outcomes_.push_back(std::move(outcome));
}

void Evaluation::ScoreByKey(const TestCase& test, const Answer& answer, Outcome& outcome) {
  byKey_ = true;
  // Each of the answer's slots as scored: its canonical value, else its text.
  std::vector<SlotPair> given = answer.slots;
  for (size_t i = 0; i < given.size() && i < answer.canonical.size(); ++i) {
    if (answer.canonical[i]) given[i].second = *answer.canonical[i];
  }
  std::vector<bool> matched(given.size(), false);
  for (const ExpectedSlot& expected : test.keyedSlots) {
    ++perSlot_[expected.key].expected;
    ++slots_.expected;
    bool found = false;
    for (size_t i = 0; i < given.size() && !found; ++i) {
      if (matched[i] || given[i].first != expected.key) continue;
      found = std::any_of(expected.anyOf.begin(), expected.anyOf.end(),
                          [&](const std::string& v) { return SameValue(given[i].second, v); });
      matched[i] = found;
    }
    if (found) {
      ++slots_.truePositives;
      ++perSlot_[expected.key].truePositives;
    } else {
      std::string spelt;
      for (const std::string& v : expected.anyOf) spelt += (spelt.empty() ? "" : "|") + v;
      outcome.missing.emplace_back(expected.key, spelt);
    }
  }
  for (size_t i = 0; i < given.size(); ++i) {
    ++slots_.given;
    ++perSlot_[given[i].first].given;
    if (!matched[i]) outcome.unexpected.push_back(given[i]);
  }
}

EvalReport Evaluation::Finish() const {
  EvalReport report;
  report.queries = queries_;
  report.intentCorrect = intentCorrect_;
  report.exactCorrect = queries_ - failed_;
  report.byKey = byKey_;
  report.slots = slots_;
  report.failed = failed_;
  report.outcomes = outcomes_;
  report.failures = failures_;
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
  for (const auto& [key, counts] : perSlot_) report.perSlot.push_back(SlotRow{key, counts});
  std::stable_sort(
      report.perSlot.begin(), report.perSlot.end(),
      [](const SlotRow& a, const SlotRow& b) { return a.counts.expected > b.counts.expected; });
  std::map<std::string, size_t> causes;
  std::vector<int64_t> latencies;
  latencies.reserve(outcomes_.size());
  for (const Outcome& o : outcomes_) {
    latencies.push_back(o.latencyMicros);
    if (o.cause) ++causes[o.cause->name];
  }
  for (const auto& [name, count] : causes) report.failureCauses.push_back(CauseRow{name, count});
  std::stable_sort(report.failureCauses.begin(), report.failureCauses.end(),
                   [](const CauseRow& a, const CauseRow& b) { return a.count > b.count; });
  report.latencyMicros = ComputePercentiles(std::move(latencies));
  report.calibration.resize(10);
  for (size_t band = 0; band < 10; ++band) {
    report.calibration[band].min = static_cast<double>(band) / 10;
    report.calibration[band].max = static_cast<double>(band + 1) / 10;
  }
  std::vector<double> right;
  std::vector<double> wrong;
  for (const Outcome& o : outcomes_) {
    const double score = std::clamp(o.got.score, 0.0, 1.0);
    CalibrationBand& band =
        report.calibration[std::min<size_t>(9, static_cast<size_t>(score * 10))];
    ++band.count;
    if (o.intentRight) ++band.correct;
    (o.intentRight ? right : wrong).push_back(o.got.score - o.got.secondScore);
  }
  const auto median = [](std::vector<double>& values) -> std::optional<double> {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  };
  report.margin.right = median(right);
  report.margin.wrong = median(wrong);
  return report;
}

}  // namespace lumen::cli
