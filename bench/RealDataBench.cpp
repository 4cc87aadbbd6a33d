// End-to-end latency and throughput on the real data sets and the bundled
// examples, and the same queries through the literal reference pipeline on
// std::wregex and on the project's regex layer, with the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>

#include "BenchSupport.h"
#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"
#include "reference/ReferencePipeline.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void ReportLatency(benchmark::State& state, const LatencySamples& samples) {
  state.counters["median_us"] = samples.Quantile(0.5) / 1000;
  state.counters["p99_us"] = samples.Quantile(0.99) / 1000;
  state.counters["queries_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One pass over the queries before timing: rules are compiled when a query
// first reaches them, and that one-off cost is not the steady state.
void WarmUp(const NluEngine& engine, const DataSet& set) {
  for (const std::string& query : set.queries) {
    int32_t code = 0;
    benchmark::DoNotOptimize(engine.Process(query.c_str(), code));
  }
}

// NluEngine::Process and the conversion to the host's record: the library
// without its answer lines.
void EngineLatency(benchmark::State& state, const DataSet& set) {
  auto engine = BuildEngine(*set.config);
  WarmUp(*engine, set);
  LatencySamples samples;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& query = set.queries[i++ % set.queries.size()];
    const auto start = Clock::now();
    int32_t code = 0;
    NluResult answer = ToNluResult(engine->Process(query.c_str(), code));
    benchmark::DoNotOptimize(answer);
    samples.Add(Nanoseconds(Clock::now() - start));
  }
  ReportLatency(state, samples);
}

// The exported Process as a host calls it: the global engine, the answer
// lines (to /dev/null) and the host's record.
void ExportLatency(benchmark::State& state, const DataSet& set) {
  auto engine = BuildEngine(*set.config);
  WarmUp(*engine, set);
  InstallEngine(engine);
  LatencySamples samples;
  NluResult answer;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& query = set.queries[i++ % set.queries.size()];
    const auto start = Clock::now();
    ::Process(query, answer);
    benchmark::DoNotOptimize(answer);
    samples.Add(Nanoseconds(Clock::now() - start));
  }
  InstallEngine(nullptr);
  ReportLatency(state, samples);
}

// The literal design, every rule compiled at every test. Slow (std::wregex
// above all), so it runs the queries in a fixed random order until its time
// budget is spent; the engine is timed on exactly the same queries.
void ReferenceLatency(benchmark::State& state, const DataSet& set, reference::RegexBackend backend,
                      double budgetSeconds) {
  auto engine = BuildEngine(*set.config);
  WarmUp(*engine, set);
  reference::ReferencePipeline pipeline(*set.config, backend,
                                        reference::RuleCompilation::kEveryTest);
  std::vector<size_t> order(set.queries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  LatencySamples referenceTimes;
  LatencySamples engineTimes;
  size_t disagreements = 0;
  for (auto _ : state) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(budgetSeconds));
    for (size_t index : order) {
      const std::string& query = set.queries[index];
      auto start = Clock::now();
      NluResult expected = pipeline.Process(query);
      referenceTimes.Add(Nanoseconds(Clock::now() - start));
      // The engine's time on one query: the best of a few runs, as for the
      // reference's single run the caches are warm from the run before.
      double best = 0;
      NluResult actual;
      for (int r = 0; r < 5; ++r) {
        start = Clock::now();
        int32_t code = 0;
        actual = ToNluResult(engine->Process(query.c_str(), code));
        const double ns = Nanoseconds(Clock::now() - start);
        best = r == 0 ? ns : std::min(best, ns);
      }
      engineTimes.Add(best);
      if (actual.intent != expected.intent || actual.slots.size() != expected.slots.size()) {
        ++disagreements;
      }
      if (Clock::now() > deadline) break;
    }
  }
  state.counters["queries"] = static_cast<double>(referenceTimes.size());
  state.counters["ref_median_us"] = referenceTimes.Quantile(0.5) / 1000;
  state.counters["ref_p99_us"] = referenceTimes.Quantile(0.99) / 1000;
  state.counters["ref_mean_us"] = referenceTimes.Mean() / 1000;
  state.counters["engine_median_us"] = engineTimes.Quantile(0.5) / 1000;
  state.counters["engine_mean_us"] = engineTimes.Mean() / 1000;
  state.counters["ratio_median"] = referenceTimes.Quantile(0.5) / engineTimes.Quantile(0.5);
  state.counters["ratio_total"] = referenceTimes.Mean() / engineTimes.Mean();
  state.counters["answers_differ"] = static_cast<double>(disagreements);
}

const char* const kRealSets[] = {"ha_zh-cn", "ha_en", "hwu64_en"};
const char* const kExamples[] = {"music_en", "weather_zh"};
// The spoken copies, whose configurations carry the matching options
// (scripts/make_spoken_tests.py): what the options cost.
const char* const kSpokenSets[] = {"ha_zh-cn.spoken", "ha_en.spoken"};

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* name : kRealSets) {
    benchmark::RegisterBenchmark((std::string("engine/") + name).c_str(), [name](
                                                                              benchmark::State& s) {
      EngineLatency(s, RealDataSet(name));
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("export/") + name).c_str(), [name](
                                                                              benchmark::State& s) {
      ExportLatency(s, RealDataSet(name));
    })->Unit(benchmark::kMicrosecond);
  }
  for (const char* name : kSpokenSets) {
    benchmark::RegisterBenchmark((std::string("engine/") + name).c_str(), [name](
                                                                              benchmark::State& s) {
      EngineLatency(s, RealDataSet(name));
    })->Unit(benchmark::kMicrosecond);
  }
  for (const char* name : kExamples) {
    benchmark::RegisterBenchmark((std::string("engine/") + name).c_str(), [name](
                                                                              benchmark::State& s) {
      EngineLatency(s, ExampleDataSet(name));
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("export/") + name).c_str(), [name](
                                                                              benchmark::State& s) {
      ExportLatency(s, ExampleDataSet(name));
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("engine/floor", [](benchmark::State& s) {
    EngineLatency(s, FloorDataSet());
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("export/floor", [](benchmark::State& s) {
    ExportLatency(s, FloorDataSet());
  })->Unit(benchmark::kMicrosecond);
  struct Backend {
    const char* label;
    reference::RegexBackend backend;
    double budget;
  };
  for (const Backend& b : {Backend{"std", reference::RegexBackend::kStd, 10.0},
                           Backend{"layer", reference::RegexBackend::kLayer, 4.0}}) {
    for (const char* name : kRealSets) {
      benchmark::RegisterBenchmark((std::string("reference_") + b.label + "/" + name).c_str(),
                                   [name, b](benchmark::State& s) {
                                     ReferenceLatency(s, RealDataSet(name), b.backend, b.budget);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
    for (const char* name : kExamples) {
      benchmark::RegisterBenchmark((std::string("reference_") + b.label + "/" + name).c_str(),
                                   [name, b](benchmark::State& s) {
                                     ReferenceLatency(s, ExampleDataSet(name), b.backend, 1.0);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace lumen::bench
