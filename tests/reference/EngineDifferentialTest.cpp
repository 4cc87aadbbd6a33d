// The engine against the literal reference pipeline, both on the project's
// regex layer: random configurations and queries, and the real data sets.
// Every answer must be identical.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "reference/ReferencePipeline.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;
using reference::ReferencePipeline;
using reference::RegexBackend;
using reference::RuleCompilation;

std::string Describe(const NluResult& r) {
  std::ostringstream out;
  out << r.version << "|" << r.intent << "|" << r.query << "|";
  for (const NluSlot& s : r.slots) out << s.key << "=" << s.value << "@" << s.start << "+" << s.length << ";";
  return out.str();
}

NluResult EngineAnswer(const NluEngine& engine, const std::string& query) {
  int32_t code = 0;
  return ToNluResult(engine.Process(query.c_str(), code));
}

class RandomConfigs {
 public:
  explicit RandomConfigs(uint32_t seed) : rng_(seed) {}

  std::string Text(size_t maxLength) {
    static const char* const kAlphabet[] = {"a", "b", "c", "北", "京", "天", " ", "1", "2",
                                            "\xF0\x9F\x98\x80"};
    std::string s;
    const size_t n = rng_() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) s += kAlphabet[rng_() % 10];
    return s;
  }

  const char* Pick(std::initializer_list<const char*> options) {
    return options.begin()[rng_() % options.size()];
  }

  NluConfig Config() {
    NluConfig config;
    config.version = static_cast<int64_t>(rng_() % 100) - 50;
    static const char* const kNames[] = {"a", "b", "city", "num", "t"};
    const int vocabs = 1 + static_cast<int>(rng_() % 4);
    for (int v = 0; v < vocabs; ++v) {
      auto& words = config.vocabMap[kNames[rng_() % 5]];
      const int n = static_cast<int>(rng_() % 6);
      for (int w = 0; w < n; ++w) words.insert(Utf8ToWide(Text(3)));
    }
    if (rng_() % 2) {
      auto& patterns = config.regexVocabMap[kNames[rng_() % 5]];
      const int n = 1 + static_cast<int>(rng_() % 2);
      for (int p = 0; p < n; ++p) {
        patterns.push_back(Utf8ToWide(Pick({"[0-9]+", "1|12", "a*", "^a", "b$", "天|天气",
                                            "${d}+", "(", "\\bb", "京?"})));
      }
      config.variableEntrys.push_back(VariableEntry{"d", U"[12]"});
    }
    const int intents = 1 + static_cast<int>(rng_() % 4);
    for (int i = 0; i < intents; ++i) {
      IntentConfig intent;
      const int slots = static_cast<int>(rng_() % 4);
      for (int s = 0; s < slots; ++s) intent.slots.push_back(SlotConfig{"s", kNames[rng_() % 5]});
      const int rules = 1 + static_cast<int>(rng_() % 3);
      for (int r = 0; r < rules; ++r) {
        intent.regexRules.push_back(Utf8ToWide(Pick({
            ".*<a>.*", "<a><b>", "(<a>|<b>) ?.*", ".*", "<city>.*<t>?", ".*<num>",
            "[", "x{city}", "<a>( <b>)?.*", "(.*<[a-z]+>)+.*", "<t>天?.*", "a{,2}",
            // literal stretches, first characters and alternations, which the
            // engine's rule filters read
            "<a> b.*", ".*天<city>", "a<b>|<a>b", "(1|2)<num>.*", "<a>\\.<b>", "ab*<a>.*",
            "<a>+b?c", "<b>", "c<t>c", ".*b<a>b.*"})));
      }
      config.intentMap["i" + std::to_string(rng_() % 6)] = intent;
    }
    return config;
  }

 private:
  std::mt19937 rng_;
};

TEST(EngineDifferential, RandomConfigurationsAndQueries) {
  RandomConfigs random(20261222);
  size_t compared = 0;
  size_t answered = 0;
  CaptureOutput([&] {
    for (int round = 0; round < 2000; ++round) {
      const NluConfig config = random.Config();
      auto engine = BuildEngineFromConfig(config);
      ReferencePipeline reference(config, RegexBackend::kLayer, RuleCompilation::kOnce);
      for (int q = 0; q < 12; ++q) {
        const std::string query = random.Text(14);
        const NluResult expected = reference.Process(query);
        const NluResult actual = EngineAnswer(*engine, query);
        ASSERT_EQ(Describe(actual), Describe(expected)) << "round " << round << " query " << query;
        ++compared;
        answered += !expected.intent.empty() && expected.intent != "unknown";
      }
    }
  });
  EXPECT_EQ(compared, 2000u * 12u);
  EXPECT_GT(answered, compared / 20);  // the generator does reach intents
}

TEST(EngineDifferential, ManyTagsPastTheCombinationCap) {
  // Sixteen distinct one-letter words in a row: far more than 128
  // combinations, cut by the cap in the same place.
  NluConfig config;
  IntentConfig intent;
  for (char c = 'a'; c <= 'p'; ++c) {
    const std::string name(1, c);
    config.vocabMap[name] = {Utf8ToWide(name)};
    intent.slots.push_back(SlotConfig{name, name});
  }
  intent.regexRules = {U"(<[a-p]>)+", U".*<c>.*"};
  config.intentMap["many"] = intent;
  auto engine = BuildEngineFromConfig(config);
  ReferencePipeline reference(config, RegexBackend::kLayer, RuleCompilation::kOnce);
  for (const std::string query : {"abcdefghijklmnop", "ponmlkjihgfedcba", "aaaa bbbb cccc"}) {
    EXPECT_EQ(Describe(EngineAnswer(*engine, query)), Describe(reference.Process(query))) << query;
  }
}

std::vector<std::string> TestQueries(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> queries;
  std::string line;
  while (std::getline(in, line)) {
    // {"query": "...", ...}: the first string value.
    const size_t key = line.find("\"query\"");
    if (key == std::string::npos) continue;
    const size_t open = line.find('"', line.find(':', key) + 1);
    std::string q;
    for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      q += line[i];
    }
    queries.push_back(q);
  }
  return queries;
}

NluConfigPtr LoadRealConfig(const std::string& name) {
  std::ifstream in(std::string(LUMEN_REAL_DATA_DIR) + "/" + name + ".config.json");
  std::stringstream text;
  text << in.rdbuf();
  return ParseConfigJson(text.str());
}

TEST(EngineDifferential, RealDataSets) {
  for (const auto& [name, stride] : {std::pair<std::string, size_t>{"ha_zh-cn", 1},
                                     {"ha_en", 1}, {"hwu64_en", 10}}) {
    NluConfigPtr config = LoadRealConfig(name);
    ASSERT_NE(config, nullptr) << name;
    std::shared_ptr<NluEngine> engine;
    CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
    ReferencePipeline reference(*config, RegexBackend::kLayer, RuleCompilation::kOnce);
    const auto queries = TestQueries(std::string(LUMEN_REAL_DATA_DIR) + "/" + name + ".test.jsonl");
    ASSERT_FALSE(queries.empty()) << name;
    for (size_t i = 0; i < queries.size(); i += stride) {
      ASSERT_EQ(Describe(EngineAnswer(*engine, queries[i])), Describe(reference.Process(queries[i])))
          << name << ": " << queries[i];
    }
  }
}

}  // namespace
}  // namespace lumen
