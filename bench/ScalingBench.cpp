// How the time per query grows: with the number of vocabulary words (in one
// and in 1,000 vocabularies), of regular-expression vocabularies, of
// intents, with the query's length and with the number of tags in a query.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "BenchSupport.h"
#include "common/Utf8.h"
#include "engine/QueryPipeline.h"
#include "tagger/Tagger.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Runs fn on the queries in turn, one per iteration, and reports the median
// and the mean per query.
template <typename Fn>
void TimeQueries(benchmark::State& state, const std::vector<std::string>& queries, Fn&& fn) {
  for (const std::string& q : queries) fn(q);  // warm-up: first-use compiles
  LatencySamples samples;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& query = queries[i++ % queries.size()];
    const auto start = Clock::now();
    fn(query);
    samples.Add(Nanoseconds(Clock::now() - start));
  }
  state.counters["median_us"] = samples.Quantile(0.5) / 1000;
  state.counters["p99_us"] = samples.Quantile(0.99) / 1000;
}

size_t TagCount(const Tagger& tagger, const std::vector<std::string>& queries) {
  size_t tags = 0;
  for (const std::string& q : queries) {
    int32_t code = 0;
    auto tagged = tagger.Process(q.c_str(), code);
    if (tagged) tags += tagged->slots.size();
  }
  return tags / queries.size();
}

// Queries of words drawn from the vocabularies, with a few characters
// between them that are no word's start.
std::vector<std::string> QueriesFrom(const VocabMap& vocabs, size_t count, uint32_t seed) {
  std::vector<WStringView> words;
  for (const auto& [name, set] : vocabs) {
    for (WStringView w : set) words.push_back(w);
  }
  // Name order differs between splits; sort so both splits draw the same.
  std::sort(words.begin(), words.end());
  std::mt19937 rng(seed);
  std::vector<std::string> queries;
  for (size_t q = 0; q < count; ++q) {
    WString text;
    while (text.size() < 40) {
      text += words[rng() % words.size()];
      text += U" 0";
    }
    queries.push_back(WideToUtf8(text));
  }
  return queries;
}

void VocabularyWords(benchmark::State& state) {
  const auto words = static_cast<size_t>(state.range(0));
  const auto vocabularies = static_cast<size_t>(state.range(1));
  VocabMap vocabs = SyntheticVocabularies(words, vocabularies, 42);
  const std::vector<std::string> queries = QueriesFrom(vocabs, 64, 9);
  Tagger tagger;
  tagger.Init(std::move(vocabs), {}, {});
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    QueryBudget budget;
    benchmark::DoNotOptimize(tagger.Find(q.c_str(), budget, code));
  });
  state.counters["tags"] = static_cast<double>(TagCount(tagger, queries));
}

void RegexVocabularies(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  WordSource source(5);
  RegexVocabMap patterns;
  std::vector<WString> units;
  for (size_t i = 0; i < count; ++i) {
    units.push_back(source.AsciiWord(3, 6));
    patterns["r" + std::to_string(1000 + i)] = {U"[0-9]+ ?" + units.back()};
  }
  std::vector<std::string> queries;
  for (size_t q = 0; q < 32; ++q) {
    WString text = U"set";
    for (int k = 0; k < 3; ++k) {
      text += U" " + Utf8ToWide(std::to_string(source.rng()() % 1000)) + U" ";
      text += units[source.rng()() % units.size()];
    }
    queries.push_back(WideToUtf8(text));
  }
  Tagger tagger;
  tagger.Init({}, std::move(patterns), {});
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    QueryBudget budget;
    benchmark::DoNotOptimize(tagger.Find(q.c_str(), budget, code));
  });
}

// Ten vocabularies of twenty words; each intent takes two of them and has
// three rules.
void Intents(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  WordSource source(3);
  NluConfig config;
  std::vector<std::vector<WString>> words(10);
  for (size_t v = 0; v < 10; ++v) {
    auto& set = config.vocabMap["v" + std::to_string(v)];
    while (set.size() < 20) set.insert(source.AsciiWord(3, 8));
    words[v].assign(set.begin(), set.end());
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t a = source.rng()() % 10;
    const size_t b = (a + 1 + source.rng()() % 9) % 10;
    const WString va = U"<v" + Utf8ToWide(std::to_string(a)) + U">";
    const WString vb = U"<v" + Utf8ToWide(std::to_string(b)) + U">";
    IntentConfig intent;
    intent.slots = {SlotConfig{"a", "v" + std::to_string(a)},
                    SlotConfig{"b", "v" + std::to_string(b)}};
    intent.regexRules = {U"(play|start) " + va + U"( now)?", va + U" (and|or) " + vb,
                         U"stop " + vb + U" " + Utf8ToWide(std::to_string(i))};
    config.intentMap["intent" + std::to_string(100000 + i)] = std::move(intent);
  }
  std::vector<std::string> queries;
  for (size_t q = 0; q < 32; ++q) {
    const WString& x = words[source.rng()() % 10][source.rng()() % 20];
    const WString& y = words[source.rng()() % 10][source.rng()() % 20];
    queries.push_back(WideToUtf8(q % 2 ? x + U" and " + y : U"play " + x + U" now"));
  }
  auto engine = BuildEngine(config);
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    benchmark::DoNotOptimize(ToNluResult(engine->Process(q.c_str(), code)));
  });
}

// The music example with ever longer queries, tagger alone and whole.
std::vector<std::string> LongQueries(size_t length) {
  static const char* const kPhrases[] = {"play yesterday by the beatles ", "set the volume to 40% ",
                                         "put on hey jude ", "what a day "};
  std::vector<std::string> queries;
  for (size_t q = 0; q < 8; ++q) {
    std::string text;
    for (size_t k = q; text.size() < length; ++k) text += kPhrases[k % 4];
    text.resize(length);
    queries.push_back(text);
  }
  return queries;
}

void QueryLengthTagger(benchmark::State& state) {
  const DataSet& set = ExampleDataSet("music_en");
  auto engine = BuildEngine(*set.config);
  const auto queries = LongQueries(static_cast<size_t>(state.range(0)));
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    QueryBudget budget;
    benchmark::DoNotOptimize(engine->tagger->Find(q.c_str(), budget, code));
  });
  state.counters["tags"] = static_cast<double>(TagCount(*engine->tagger, queries));
}

void QueryLengthEngine(benchmark::State& state) {
  const DataSet& set = ExampleDataSet("music_en");
  auto engine = BuildEngine(*set.config);
  const auto queries = LongQueries(static_cast<size_t>(state.range(0)));
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    benchmark::DoNotOptimize(ToNluResult(engine->Process(q.c_str(), code)));
  });
}

// k distinct words in a row, each its own vocabulary; one intent takes all.
void TagsPerQuery(benchmark::State& state) {
  const auto k = static_cast<size_t>(state.range(0));
  NluConfig config;
  IntentConfig intent;
  std::vector<std::string> words;
  for (size_t t = 0; t < 30; ++t) {
    const std::string name = "t" + std::to_string(10 + t);
    words.push_back("word" + std::to_string(10 + t));
    config.vocabMap[name] = {Utf8ToWide(words.back())};
    intent.slots.push_back(SlotConfig{name, name});
  }
  intent.regexRules = {U"(<t[0-9]+> )*<t[0-9]+>", U".*<t10>.*"};
  config.intentMap["all"] = std::move(intent);
  std::vector<std::string> queries;
  for (size_t q = 0; q < 8; ++q) {
    std::string text;
    for (size_t i = 0; i < k; ++i) text += (i ? " " : "") + words[(q + i) % 30];
    queries.push_back(text);
  }
  auto engine = BuildEngine(config);
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    benchmark::DoNotOptimize(ToNluResult(engine->Process(q.c_str(), code)));
  });
}

// The option fuzzy with many words: "play " and a word of one vocabulary
// with one edit (a random kind at a random place), which nothing matches as
// written, so every query takes the fuzzy pass. Reports the share answered
// with the word meant and the most budget steps a query's tagging took.
void FuzzyWords(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  WordSource source(17);
  std::set<WString> words;
  while (words.size() < count) words.insert(source.AsciiWord(5, 12));
  std::vector<WString> drawn(words.begin(), words.end());
  std::mt19937 rng(5);
  std::vector<std::string> queries;
  std::vector<WString> meant;
  while (queries.size() < 64) {
    const WString& word = drawn[rng() % drawn.size()];
    WString typo = word;
    const size_t at = rng() % word.size();
    switch (rng() % 4) {
      case 0: typo.insert(at, 1, static_cast<WChar>(U'a' + rng() % 26)); break;
      case 1: typo.erase(at, 1); break;
      case 2: typo[at] = static_cast<WChar>(U'a' + (typo[at] - U'a' + 1 + rng() % 25) % 26); break;
      default:
        if (at + 1 < typo.size()) std::swap(typo[at], typo[at + 1]);
        break;
    }
    if (typo == word || words.count(typo) != 0) continue;
    queries.push_back("play " + WideToUtf8(typo));
    meant.push_back(word);
  }
  NluConfig config;
  config.vocabMap["w"] = WordSet(words.begin(), words.end());
  IntentConfig intent;
  intent.slots = {SlotConfig{"w", "w"}};
  intent.regexRules = {U"play <w>"};
  config.intentMap["play"] = std::move(intent);
  config.options.fuzzy = FuzzyMatching{.maxEdits = 1};
  auto engine = BuildEngine(config);
  TimeQueries(state, queries, [&](const std::string& q) {
    int32_t code = 0;
    benchmark::DoNotOptimize(engine->Process(q.c_str(), code));
  });
  size_t answered = 0;
  uint64_t steps = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    int32_t code = 0;
    const IntentResult answer = engine->Process(queries[i].c_str(), code);
    const std::vector<std::optional<std::string>> canonical = engine->CanonicalValues(answer);
    if (answer.intent == "play" && !canonical.empty() && canonical[0] == WideToUtf8(meant[i])) {
      ++answered;
    }
    QueryBudget budget;
    std::optional<QueryTags> tagged = engine->tagger->Find(queries[i].c_str(), budget, code);
    if (tagged) (void)engine->tagger->FindFuzzy(tagged->query, tagged->tags, budget, code);
    steps = std::max(steps, budget.used());
  }
  state.counters["answered"] = static_cast<double>(answered) / static_cast<double>(queries.size());
  state.counters["budget_share"] =
      static_cast<double>(steps) / static_cast<double>(QueryBudget::kSteps);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("scale_vocab_words", VocabularyWords)
      ->ArgNames({"words", "vocabs"})
      ->ArgsProduct({{1000, 10000, 100000, 1000000}, {1, 1000}})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_fuzzy_words", FuzzyWords)
      ->ArgName("words")
      ->Arg(1000)
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_regex_vocabs", RegexVocabularies)
      ->ArgName("vocabs")
      ->Arg(1)
      ->Arg(10)
      ->Arg(30)
      ->Arg(100)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_intents", Intents)
      ->ArgName("intents")
      ->Arg(10)
      ->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_query_length/tagger", QueryLengthTagger)
      ->ArgName("chars")
      ->Arg(10)
      ->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_query_length/engine", QueryLengthEngine)
      ->ArgName("chars")
      ->Arg(10)
      ->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scale_tags", TagsPerQuery)
      ->ArgName("tags")
      ->Arg(1)
      ->Arg(2)
      ->Arg(5)
      ->Arg(10)
      ->Arg(20)
      ->Arg(30)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
