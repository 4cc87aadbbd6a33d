#include "serve/Metrics.h"

#include <cstdio>

namespace lumen::cli {

namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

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
  out += "# HELP lumen_nlu_config_version The version of the configuration answering.\n";
  out += "# TYPE lumen_nlu_config_version gauge\n";
  out += "lumen_nlu_config_version " + std::to_string(configVersion) + "\n";
  out += "# HELP lumen_nlu_requests_in_flight Requests begun and not yet finished.\n";
  out += "# TYPE lumen_nlu_requests_in_flight gauge\n";
  out += "lumen_nlu_requests_in_flight " + std::to_string(inFlight) + "\n";
  return out;
}

}  // namespace lumen::cli
