// What the combination search meets on a real set: per query, its tags,
// the combinations the search counts, those some intent takes (the only
// ones the best-first search lists), and how many queries reach the cap;
// the set as it is and with wholeWords on. Counted from each query's trace
// (the plain loop, which lists every combination and the intents it
// tries), once, not timed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSupport.h"

namespace lumen::bench {
namespace {

void CombinationStats(benchmark::State& state, const std::string& name, bool wholeWords) {
  const DataSet& set = RealDataSet(name);
  NluConfig config = *set.config;
  config.options.wholeWords = wholeWords;
  auto engine = BuildEngine(config);
  double tags = 0;
  double combinations = 0;
  double taken = 0;
  double capped = 0;
  for (auto _ : state) {
    for (const std::string& query : set.queries) {
      int32_t code = 0;
      QueryTrace trace;
      benchmark::DoNotOptimize(engine->Process(query.c_str(), code, &trace));
      tags += static_cast<double>(trace.tags.size());
      const size_t count = trace.combinationOffsets.size() - 1;
      combinations += static_cast<double>(count);
      std::vector<bool> tried(count, false);
      for (const QueryTrace::Attempt& a : trace.attempts) tried[a.combination] = true;
      for (bool t : tried) taken += t ? 1 : 0;
      capped += trace.combinationsCapped ? 1 : 0;
    }
  }
  const auto queries = static_cast<double>(set.queries.size() * state.iterations());
  state.counters["queries"] = queries;
  state.counters["tags_per_query"] = tags / queries;
  state.counters["combinations_per_query"] = combinations / queries;
  state.counters["taken_per_query"] = taken / queries;
  state.counters["capped_queries"] = capped / static_cast<double>(state.iterations());
}

[[maybe_unused]] const bool kRegistered = [] {
  for (bool wholeWords : {false, true}) {
    benchmark::RegisterBenchmark(
        ("combinations/ha_en/whole_words:" + std::to_string(wholeWords ? 1 : 0)).c_str(),
        [wholeWords](benchmark::State& s) { CombinationStats(s, "ha_en", wholeWords); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace lumen::bench
