// The engine against the literal reference pipeline, both on the project's
// regex layer: random configurations and queries, and the real data sets.
// Every answer must be identical.
#include <gtest/gtest.h>

#include <cstdlib>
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
  for (const NluSlot& s : r.slots)
    out << s.key << "=" << s.value << "@" << s.start << "+" << s.length << ";";
  return out.str();
}

NluResult EngineAnswer(const NluEngine& engine, const std::string& query) {
  int32_t code = 0;
  return ToNluResult(engine.Process(query.c_str(), code));
}

// The characters of the words and queries, and the rules to pick from.
struct Alphabet {
  std::vector<const char*> characters;
  std::vector<const char*> rules;
  std::vector<const char*> patterns;
  std::vector<const char*> wordCharacters = {};  // none: those of the queries
  std::vector<const char*> names = {"a", "b", "city", "num", "t"};
};

const Alphabet& PlainAlphabet() {
  static const Alphabet alphabet{
      // < and > let a query spell a placeholder itself, which the
      // parser's placeholder filter must not mistake for a tag's.
      {"a", "b", "c", "北", "京", "天", " ", "1", "2", "\xF0\x9F\x98\x80", "<", ">"},
      {".*<a>.*", "<a><b>", "(<a>|<b>) ?.*", ".*", "<city>.*<t>?", ".*<num>", "[", "x{city}",
       "<a>( <b>)?.*", "(.*<[a-z]+>)+.*", "<t>天?.*", "a{,2}",
       // literal stretches, first characters and alternations, which the
       // engine's rule filters read
       "<a> b.*", ".*天<city>", "a<b>|<a>b", "(1|2)<num>.*", "<a>\\.<b>", "ab*<a>.*", "<a>+b?c",
       "<b>", "c<t>c", ".*b<a>b.*"},
      {"[0-9]+", "1|12", "a*", "^a", "b$", "天|天气", "${d}+", "(", "\\bb", "京?"}};
  return alphabet;
}

class RandomConfigs {
 public:
  explicit RandomConfigs(uint32_t seed, const Alphabet& alphabet = PlainAlphabet())
      : rng_(seed), alphabet_(alphabet) {}

  std::string Text(size_t maxLength) { return TextOf(alphabet_.characters, maxLength); }

  std::string TextOf(const std::vector<const char*>& characters, size_t maxLength) {
    std::string s;
    const size_t n = rng_() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) s += characters[rng_() % characters.size()];
    return s;
  }

  const char* Pick(const std::vector<const char*>& options) {
    return options[rng_() % options.size()];
  }

  uint32_t Next() { return static_cast<uint32_t>(rng_()); }

  NluConfig Config() {
    NluConfig config;
    config.version = static_cast<int64_t>(rng_() % 100) - 50;
    const std::vector<const char*>& names = alphabet_.names;
    const int vocabs = 1 + static_cast<int>(rng_() % 4);
    for (int v = 0; v < vocabs; ++v) {
      auto& words = config.vocabMap[names[rng_() % names.size()]];
      const int n = static_cast<int>(rng_() % 6);
      for (int w = 0; w < n; ++w) {
        words.insert(Utf8ToWide(
            alphabet_.wordCharacters.empty() ? Text(3) : TextOf(alphabet_.wordCharacters, 3)));
      }
    }
    if (rng_() % 2) {
      auto& patterns = config.regexVocabMap[names[rng_() % names.size()]];
      const int n = 1 + static_cast<int>(rng_() % 2);
      for (int p = 0; p < n; ++p) {
        patterns.push_back(Utf8ToWide(alphabet_.patterns[rng_() % alphabet_.patterns.size()]));
      }
      config.variableEntrys.push_back(VariableEntry{"d", U"[12]"});
    }
    const int intents = 1 + static_cast<int>(rng_() % 4);
    for (int i = 0; i < intents; ++i) {
      IntentConfig intent;
      const int slots = static_cast<int>(rng_() % 4);
      for (int s = 0; s < slots; ++s)
        intent.slots.push_back(SlotConfig{"s", names[rng_() % names.size()]});
      const int rules = 1 + static_cast<int>(rng_() % 3);
      for (int r = 0; r < rules; ++r) {
        intent.regexRules.push_back(Utf8ToWide(alphabet_.rules[rng_() % alphabet_.rules.size()]));
      }
      config.intentMap["i" + std::to_string(rng_() % 6)] = intent;
    }
    return config;
  }

 private:
  std::mt19937 rng_;
  const Alphabet& alphabet_;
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

// For the matching options: case variants (an astral pair too), marks that
// the options trim (ASCII, Chinese, a control) at the ends and inside,
// words and patterns that cover marks and spaces, runs of white space of
// several kinds, CJK.
const Alphabet& OptionsAlphabet() {
  static const Alphabet alphabet{
      {"a",
       "b",
       "A",
       "B",
       "北",
       "京",
       "天",
       " ",
       " ",
       "\t",
       "\u3000",
       "\u00a0",
       ".",
       "?",
       "。",
       "!",
       "%",
       "\x01",
       "1",
       "2",
       "\xF0\x9F\x98\x80",
       "\xF0\x90\x90\x80",
       "\xF0\x90\x90\xA8"},
      {"<a> <b>", "<a> b", "b <a>", ".*<a>", "<a>", "<t>%?", "<a> <t>", "a <a>", "<a>\\.", "<a>。",
       "<a> ?<b>", "<a>  <b>", "b<a>b", ".*<t>.*", "<a>( <b>)?", "(<a>|<b>)+", "<t>天", "A<a>",
       "[[:space:]]<a>", "<a>[.?]", "<b>", "<t> <b>", "<t>", "<b> <t>",
       // no placeholder: matched through the combination without tags
       "a b", ".*b",
       // the builtins' tags
       "<n>", "<n> <a>", ".*<n>.*"},
      {"[0-9]+%", "a\\.", "[A-Z]b", " +", "[.?!]$", "天|天气", "${d}+", "B|b", "\\s\\S"},
      {"a", "b", "A", "北", "京", "1", "%", ".", " ", "\xF0\x90\x90\x80"},
      {"a", "b", "t"}};
  return alphabet;
}

// caseInsensitive joins the random options (the reference pipeline folds
// words, patterns and rules as the engine does).
constexpr bool kRandomCaseInsensitive = true;

// A query around the configuration's words: marks and white space before,
// between and after, so that rules see what the options do.
std::string QueryAroundWords(const NluConfig& config, RandomConfigs& random) {
  std::vector<std::string> words;
  for (const auto& [name, list] : config.vocabMap) {
    for (WStringView w : list) words.push_back(WideToUtf8(w));
  }
  static const std::vector<const char*> kEnds = {"",   "",   ".",      "?",    " ", "\t", "。",
                                                 "!?", " .", "\u3000", "\x01", ",", "b",  "A"};
  static const std::vector<const char*> kBetween = {" ", " ",       "  ", " \t", "\u3000",
                                                    "",  "\u00a0 ", ". ", "a",   " a "};
  std::string q = random.Pick(kEnds);
  const uint32_t n = words.empty() ? 0 : 1 + random.Next() % 3;
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0) q += random.Pick(kBetween);
    q += words[random.Next() % words.size()];
  }
  return q + random.Pick(kEnds);
}

TEST(EngineDifferential, RandomOptions) {
  RandomConfigs random(20261225, OptionsAlphabet());
  size_t compared = 0;
  size_t answered = 0;
  size_t changed = 0;   // answers the options change
  size_t slotless = 0;  // answers without slots (matchWithoutTags)
  size_t builtin = 0;   // slots of a builtin's tag
  CaptureOutput([&] {
    for (int round = 0; round < 1500; ++round) {
      NluConfig config = random.Config();
      const auto plain = BuildEngineFromConfig(config);
      const uint32_t bits = random.Next();
      config.options.trimPunctuation = (bits & 1) != 0;
      config.options.collapseWhitespace = (bits & 2) != 0;
      config.options.caseInsensitive = kRandomCaseInsensitive && (bits & 4) != 0;
      config.options.matchWithoutTags = (bits & 8) != 0;
      config.options.wholeWords = (bits & 16) != 0;
      if ((bits & 32) != 0) {
        // A builtin, taken by some intents: its name may also be a
        // vocabulary's.
        const ValueKind kinds[] = {ValueKind::kNumber, ValueKind::kPercent, ValueKind::kDuration};
        const std::string name = random.Pick({"n", "t"});
        config.builtins[name] = kinds[(bits >> 6) % 3];
        for (auto& [key, intent] : config.intentMap) {
          if (random.Next() % 2 == 0) intent.slots.push_back(SlotConfig{"s", name});
        }
      }
      auto engine = BuildEngineFromConfig(config);
      ReferencePipeline reference(config, RegexBackend::kLayer, RuleCompilation::kOnce);
      for (int q = 0; q < 12; ++q) {
        const std::string query = q % 4 == 0 ? random.Text(14) : QueryAroundWords(config, random);
        const NluResult expected = reference.Process(query);
        const NluResult actual = EngineAnswer(*engine, query);
        ASSERT_EQ(Describe(actual), Describe(expected))
            << "round " << round << " options " << (bits & 63) << " query " << query;
        ++compared;
        answered += !expected.intent.empty() && expected.intent != "unknown";
        changed += Describe(EngineAnswer(*plain, query)) != Describe(actual);
        slotless +=
            expected.slots.empty() && !expected.intent.empty() && expected.intent != "unknown";
        for (const NluSlot& slot : expected.slots) builtin += config.builtins.count(slot.key);
      }
    }
  });
  // The generator does reach intents (about 5% of the queries), and the
  // options do change answers (about 2%).
  EXPECT_GT(answered, compared / 30);
  EXPECT_GT(changed, compared / 90);
  EXPECT_GT(slotless, compared / 200) << compared;
  EXPECT_GT(builtin, compared / 500) << compared;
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
  // Under the sanitizers (a tenth of the speed) every fourth query of each
  // stride: the normal build compares them all.
  const size_t thin = std::getenv("LUMEN_SANITIZER_BUILD") != nullptr ? 4 : 1;
  // The spoken copies (scripts/make_spoken_tests.py) carry the matching
  // options in their configurations.
  for (const auto& [name, stride] : {std::pair<std::string, size_t>{"ha_zh-cn", 1},
                                     {"ha_en", 1},
                                     {"hwu64_en", 10},
                                     {"ha_zh-cn.spoken", 1},
                                     {"ha_en.spoken", 3}}) {
    NluConfigPtr config = LoadRealConfig(name);
    ASSERT_NE(config, nullptr) << name;
    std::shared_ptr<NluEngine> engine;
    CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
    ReferencePipeline reference(*config, RegexBackend::kLayer, RuleCompilation::kOnce);
    const auto queries = TestQueries(std::string(LUMEN_REAL_DATA_DIR) + "/" + name + ".test.jsonl");
    ASSERT_FALSE(queries.empty()) << name;
    for (size_t i = 0; i < queries.size(); i += stride * thin) {
      ASSERT_EQ(Describe(EngineAnswer(*engine, queries[i])),
                Describe(reference.Process(queries[i])))
          << name << ": " << queries[i];
    }
  }
}

}  // namespace
}  // namespace lumen
