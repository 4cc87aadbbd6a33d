// How a configuration of many intents and a vocabulary of many words cost:
// per-query median and p99, build time, the first query after the build and
// the resident memory a host sees (no malloc_trim), for 1k / 10k / 100k
// intents with literal or regex rules, and for 10k / 100k / 1M words.
//
// Intents: one shared vocabulary; every intent has two rules, each with a
// literal of its own (a three-letter code that no other intent holds), so
// every intent fits every query but only one can match. Half the queries
// name one intent's code, half name none. The engine runs its rule warmer,
// as a host's does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "BenchSupport.h"
#include "common/Utf8.h"
#include "engine/QueryPipeline.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory as a host sees it: /proc/self/statm, freed heap kept.
size_t ResidentBytesAsSeen() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The code of intent i: three letters, distinct per intent up to 26^3, then
// a digit suffix.
WString Code(size_t i) {
  WString code;
  size_t n = i;
  for (int k = 0; k < 3; ++k) {
    code.push_back(static_cast<WChar>(U'a' + n % 26));
    n /= 26;
  }
  if (n > 0) code += Utf8ToWide(std::to_string(n));
  return code;
}

NluConfig ManyIntents(size_t count, bool regex, std::vector<WString>& items) {
  NluConfig config;
  WordSource source(11);
  auto& set = config.vocabMap["item"];
  while (set.size() < 200) set.insert(source.AsciiWord(4, 9));
  items.assign(set.begin(), set.end());
  for (size_t i = 0; i < count; ++i) {
    IntentConfig intent;
    intent.slots = {SlotConfig{"item", "item"}};
    const WString code = Code(i);
    if (regex) {
      intent.regexRules = {U"(play|start) <item> (with )?" + code,
                           U"stop <item> " + code + U"( now)?"};
    } else {
      intent.regexRules = {U"play <item> with " + code, U"stop <item> " + code};
    }
    config.intentMap["i" + std::to_string(1000000 + i)] = std::move(intent);
  }
  return config;
}

void IntentsAtScale(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const bool regex = state.range(1) != 0;
  constexpr size_t kQueries = 10000;
  constexpr double kMaxQuerySeconds = 30;  // today's slowest case stops early
  for (auto _ : state) {
    std::vector<WString> items;
    const size_t before = ResidentBytesAsSeen();
    std::shared_ptr<NluEngine> engine;
    double buildSeconds = 0;
    {
      NluConfig config = ManyIntents(count, regex, items);
      const auto start = Clock::now();
      engine = BuildEngine(config);
      buildSeconds = Seconds(Clock::now() - start);
    }
    // As a host gets it from lumen_engine_from_json or InitEngin.
    engine->StartRuleWarmer();
    std::mt19937 rng(5);
    std::vector<std::string> queries;
    for (size_t q = 0; q < 256; ++q) {
      const WString& item = items[rng() % items.size()];
      const WString code = q % 2 ? Code(rng() % count) : WString(U"zzzz");
      queries.push_back(WideToUtf8(U"play " + item + U" with " + code));
    }
    int32_t code = 0;
    auto start = Clock::now();
    benchmark::DoNotOptimize(ToNluResult(engine->Process(queries[1].c_str(), code)));
    const double first = Seconds(Clock::now() - start);
    LatencySamples samples;
    samples.Reserve(kQueries);
    double spent = 0;
    size_t answered = 0;
    for (size_t q = 0; q < kQueries && spent < kMaxQuerySeconds; ++q) {
      start = Clock::now();
      const NluResult result =
          ToNluResult(engine->Process(queries[q % queries.size()].c_str(), code));
      const double took = Seconds(Clock::now() - start);
      answered += result.intent.empty() || result.intent == "unknown" ? 0 : 1;
      spent += took;
      samples.Add(took * 1e9);
    }
    state.counters["build_s"] = buildSeconds;
    state.counters["first_query_ms"] = first * 1000;
    state.counters["median_us"] = samples.Quantile(0.5) / 1000;
    state.counters["p99_us"] = samples.Quantile(0.99) / 1000;
    state.counters["queries"] = static_cast<double>(samples.size());
    state.counters["answered"] = static_cast<double>(answered);
    const size_t after = ResidentBytesAsSeen();
    state.counters["rss_mb"] = static_cast<double>(after) / 1e6;
    state.counters["rss_added_mb"] = static_cast<double>(after > before ? after - before : 0) / 1e6;
  }
}

// The build benchmark's word mix in one vocabulary; the memory a host sees
// after the build with the configuration freed, against before it was made.
void WordsAtScale(benchmark::State& state) {
  const auto words = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    const size_t before = ResidentBytesAsSeen();
    std::shared_ptr<NluEngine> engine;
    size_t made = 0;
    {
      NluConfig config;
      config.vocabMap = SyntheticVocabularies(words, 1, 77);
      made = ResidentBytesAsSeen();
      engine = BuildEngine(config);
    }
    const size_t after = ResidentBytesAsSeen();
    auto perWord = [&](size_t bytes) {
      return static_cast<double>(bytes) / static_cast<double>(words);
    };
    state.counters["bytes_per_word"] = perWord(after > before ? after - before : 0);
    // The configuration as made, resident before the build; and the bytes
    // the vocabulary index holds.
    state.counters["config_bytes_per_word"] = perWord(made > before ? made - before : 0);
    state.counters["index_bytes_per_word"] =
        perWord(engine->tagger->vocabularyIndex().MemoryBytes());
    benchmark::DoNotOptimize(engine);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("scale_in_words", WordsAtScale)
      ->ArgName("words")
      ->Arg(10000)
      ->Arg(100000)
      ->Arg(1000000)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scale_in_intents", IntentsAtScale)
      ->ArgNames({"intents", "regex"})
      ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
