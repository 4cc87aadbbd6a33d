// The first pass over a data set right after its engine is installed: each
// query through the exported Process once, either at once or after a pause
// (a host answering its first user a moment after start). The first query
// to reach a rule compiles it unless that was done already.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "BenchSupport.h"
#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

void FirstPass(benchmark::State& state, const char* name, int delayMs) {
  const DataSet& set = RealDataSet(name);
  LatencySamples samples;
  for (auto _ : state) {
    state.PauseTiming();
    // As InitEngin installs it: with its rules compiling in the background.
    auto engine = BuildEngine(*set.config);
    engine->StartRuleWarmer();
    InstallEngine(std::move(engine));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    state.ResumeTiming();
    NluResult answer;
    for (const std::string& query : set.queries) {
      const auto start = Clock::now();
      ::Process(query, answer);
      benchmark::DoNotOptimize(answer);
      samples.Add(static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
    }
  }
  InstallEngine(nullptr);
  state.counters["p99_us"] = samples.Quantile(0.99) / 1000;
  state.counters["max_us"] = samples.Quantile(1.0) / 1000;
  state.counters["median_us"] = samples.Quantile(0.5) / 1000;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* name : {"ha_zh-cn", "ha_en", "hwu64_en"}) {
    for (int delay : {0, 250}) {
      benchmark::RegisterBenchmark(
          (std::string("first_pass/") + name + "/delay_ms:" + std::to_string(delay)).c_str(),
          [name, delay](benchmark::State& s) { FirstPass(s, name, delay); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace lumen::bench
