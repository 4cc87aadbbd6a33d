#include "serve/Metrics.h"

#include <cstdio>

namespace lumen::cli {

namespace {

// A label value in the exposition format: backslash, double quote and
// line feed escaped (an intent key is any text of the configuration).
std::string LabelValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

constexpr std::array<std::string_view, 4> kStages = {"tagger", "parser", "ranker", "other"};

}  // namespace

void Metrics::CountEngineFailure(int errorCode) {
  engineFailures_.fetch_add(1, std::memory_order_relaxed);
  const size_t stage = errorCode >= -3 && errorCode <= -1 ? static_cast<size_t>(-errorCode - 1) : 3;
  stageFailures_[stage].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::CountAnswer(std::string_view intent) {
  if (!intentMetrics_ || intent.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  auto it = answers_.find(intent);
  if (it == answers_.end()) it = answers_.emplace(std::string(intent), 0).first;
  ++it->second;
}

void Metrics::CountRequest(std::string_view endpoint, int status, int64_t micros) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{std::string(endpoint), status}];
  }
  const double seconds = static_cast<double>(micros) / 1e6;
  size_t i = 0;
  while (i < kBuckets.size() && seconds > kBuckets[i]) ++i;
  if (i < kBuckets.size()) {
    bucketCounts_[i].fetch_add(1, std::memory_order_relaxed);
  } else {
    overflow_.fetch_add(1, std::memory_order_relaxed);
  }
  durationMicros_.fetch_add(static_cast<uint64_t>(micros < 0 ? 0 : micros),
                            std::memory_order_relaxed);
}

std::string Metrics::Text(int64_t configVersion, int64_t inFlight) const {
  std::string out;
  out += "# HELP lumen_nlu_requests_total Requests answered, by endpoint and status code.\n";
  out += "# TYPE lumen_nlu_requests_total counter\n";
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, count] : requests_) {
      out += "lumen_nlu_requests_total{endpoint=\"" + key.first + "\",code=\"" +
             std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
  }
  out +=
      "# HELP lumen_nlu_request_duration_seconds Time from a request's first line to its answer.\n";
  out += "# TYPE lumen_nlu_request_duration_seconds histogram\n";
  uint64_t cumulative = 0;
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    cumulative += bucketCounts_[i].load(std::memory_order_relaxed);
    out += "lumen_nlu_request_duration_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  cumulative += overflow_.load(std::memory_order_relaxed);
  out +=
      "lumen_nlu_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(cumulative) + "\n";
  out += "lumen_nlu_request_duration_seconds_sum " +
         Number(static_cast<double>(durationMicros_.load(std::memory_order_relaxed)) / 1e6) + "\n";
  // The count equals the +Inf bucket: both are taken from the buckets' sum.
  out += "lumen_nlu_request_duration_seconds_count " + std::to_string(cumulative) + "\n";
  out +=
      "# HELP lumen_nlu_engine_failures_total Queries the engine failed (an \"error\" member).\n";
  out += "# TYPE lumen_nlu_engine_failures_total counter\n";
  out += "lumen_nlu_engine_failures_total " +
         std::to_string(engineFailures_.load(std::memory_order_relaxed)) + "\n";
  out +=
      "# HELP lumen_nlu_failed_queries_total Queries the engine failed, by the stage that "
      "failed.\n";
  out += "# TYPE lumen_nlu_failed_queries_total counter\n";
  for (size_t i = 0; i < kStages.size(); ++i) {
    out += "lumen_nlu_failed_queries_total{stage=\"" + std::string(kStages[i]) + "\"} " +
           std::to_string(stageFailures_[i].load(std::memory_order_relaxed)) + "\n";
  }
  if (intentMetrics_) {
    out += "# HELP lumen_nlu_answers_total Answers by intent (\"unknown\" included).\n";
    out += "# TYPE lumen_nlu_answers_total counter\n";
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [intent, count] : answers_) {
      out += "lumen_nlu_answers_total{intent=\"" + LabelValue(intent) + "\"} " +
             std::to_string(count) + "\n";
    }
  }
  out += "# HELP lumen_nlu_config_version The version of the configuration answering.\n";
  out += "# TYPE lumen_nlu_config_version gauge\n";
  out += "lumen_nlu_config_version " + std::to_string(configVersion) + "\n";
  out += "# HELP lumen_nlu_requests_in_flight Requests begun and not yet finished.\n";
  out += "# TYPE lumen_nlu_requests_in_flight gauge\n";
  out += "lumen_nlu_requests_in_flight " + std::to_string(inFlight) + "\n";
  return out;
}

}  // namespace lumen::cli
