// Building an engine over 10^6 vocabulary words (2 to 12 characters, half
// CJK, half ASCII): the time and the resident memory it adds beyond the
// configuration itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchSupport.h"

namespace lumen::bench {
namespace {

void BuildMillionWords(benchmark::State& state) {
  const auto vocabularies = static_cast<size_t>(state.range(0));
  constexpr size_t kWords = 1'000'000;
  for (auto _ : state) {
    NluConfig config;
    config.vocabMap = SyntheticVocabularies(kWords, vocabularies, 77);
    const size_t before = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<NluEngine> engine = BuildEngine(config);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t after = ResidentBytes();
    state.counters["build_s"] = seconds;
    state.counters["bytes_per_word"] =
        static_cast<double>(after > before ? after - before : 0) / static_cast<double>(kWords);
    state.counters["config_bytes_per_word"] =
        static_cast<double>(before) / static_cast<double>(kWords);
    benchmark::DoNotOptimize(engine);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("build_1e6_words", BuildMillionWords)
      ->ArgName("vocabs")
      ->Arg(1)
      ->Arg(1000)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
