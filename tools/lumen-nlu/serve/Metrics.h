// What the server counts, written in the Prometheus text format for
// GET /metrics. Updated from every worker thread at once: the histogram and
// the counters of the known endpoints are atomics, the (endpoint, status)
// pairs a map under a mutex (a handful of entries).
#ifndef LUMEN_NLU_SERVE_METRICS_H_
#define LUMEN_NLU_SERVE_METRICS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace lumen::cli {

class Metrics {
 public:
  // The upper bounds of the duration histogram, in seconds: 50 us to 1 s.
  static constexpr std::array<double, 14> kBuckets = {0.00005, 0.0001, 0.00025, 0.0005, 0.001,
                                                      0.0025,  0.005,  0.01,    0.025,  0.05,
                                                      0.1,     0.25,   0.5,     1.0};

  // The label of a path no route has: one for all, so that a scan of
  // unknown paths cannot grow the label set.
  static constexpr std::string_view kOtherEndpoint = "other";

  // endpoint: the route's label (serve/Routes.h), kOtherEndpoint for none.
  void CountRequest(std::string_view endpoint, int status, int64_t micros);
  // A query the engine failed, with the pipeline's error code (-1 the
  // tagger, -2 the parser, -3 the ranker; any other "other").
  void CountEngineFailure(int errorCode);
  // An answer's intent, for --intent-metrics: an intent of the
  // configuration or "unknown", so the label set stays the configuration's.
  void CountAnswer(std::string_view intent);
  void EnableIntentMetrics() { intentMetrics_ = true; }

  // The whole exposition; configVersion and inFlight are read by the caller.
  std::string Text(int64_t configVersion, int64_t inFlight) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, uint64_t> requests_;
  std::array<std::atomic<uint64_t>, kBuckets.size()> bucketCounts_{};  // not cumulative
  std::atomic<uint64_t> overflow_{0};                                  // past the last bound
  std::atomic<uint64_t> durationMicros_{0};
  std::atomic<uint64_t> engineFailures_{0};
  // By stage: tagger, parser, ranker, other.
  std::array<std::atomic<uint64_t>, 4> stageFailures_{};
  bool intentMetrics_ = false;                            // set before the server starts
  std::map<std::string, uint64_t, std::less<>> answers_;  // under mutex_
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_METRICS_H_
