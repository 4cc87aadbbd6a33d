// The tagger as the engine builds and runs it: a configuration with
// variables, Chinese vocabularies and pattern vocabularies loaded by
// InitEngin, and queries that would crash or stall a backtracking matcher
// without limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CorvelLumenNlu.h"
#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"
#include "support/TagText.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;
using lumen::testing::Describe;

// num is built from digit (defined before it); the second digit entry
// must lose to the first. The regex vocabulary city shares its name with a
// vocabulary.
constexpr char kConfig[] = R"({
  "version": 7,
  "variableEntrys": [
    {"key": "digit", "value": "[0-9零一二三四五六七八九十]"},
    {"key": "num", "value": "${digit}+"},
    {"key": "digit", "value": "x"}
  ],
  "vocabMap": {
    "word": ["天", "天气"],
    "city": ["北京", "北京市", "上海"],
    "unit": ["度"]
  },
  "regexVocabMap": {
    "time": ["${num}点(半|${num}分)?"],
    "temp": ["${num}度", "零下${num}度"],
    "city": ["[\\u4e00-\\u9fa5]{2}市"]
  },
  "intentMap": {}
})";

TEST(TaggerThroughInitEngin, VariablesChineseVocabulariesAndPatternsInSpecifiedOrder) {
  const std::string path =
      ::testing::TempDir() + "/lumen_tagger_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << kConfig;
  auto out = CaptureOutput([&] { InitEngin(path); });
  std::remove(path.c_str());
  const EnginePtr engine = CurrentEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->tagger, nullptr);

  // The build lines, in order (the update thread may print between them).
  size_t at = 0;
  for (const char* line :
       {"3333333333333333333333333\n", "new regex:[\\u4e00-\\u9fa5]{2}市\n",
        "new regex:[0-9零一二三四五六七八九十]+度\n",
        "new regex:零下[0-9零一二三四五六七八九十]+度\n",
        "new regex:[0-9零一二三四五六七八九十]+点(半|[0-9零一二三四五六七八九十]+分)?\n",
        "pattern:[\\u4e00-\\u9fa5]{2}市\n"}) {
    at = out.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << out.out;
  }
  EXPECT_EQ(out.err, "");

  // Vocabularies by name, then start, then length; then patterns by
  // vocabulary name, list position and position in the query.
  int32_t code = 0;
  auto tags = engine->tagger->Process("北京市明天天气零下3度8点半", code);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Describe(tags->slots),
            "(city,北京,0,2)(city,北京市,0,3)(unit,度,10,1)(word,天,4,1)(word,天,5,1)"
            "(word,天气,5,2)(city,北京市,0,3)(temp,3度,9,2)(temp,零下3度,7,4)(time,8点半,11,3)");
  InstallEngine(nullptr);
}

struct LimitCase {
  const char* label;
  const char* pattern;  // JSON text of the one pattern
  std::string query;
  int32_t code;      // the engine's error code afterwards
  std::string tags;  // the tagger's findings when it succeeds
};

TEST(TaggerThroughEngine, LongQueriesAndRunawayPatternsEndWithAnAnswerOrMinusOne) {
  const std::string longQuery(200'000, 'a');
  const LimitCase cases[] = {
      {"200,000 characters through a repeated group", R"((a|b)*c?)", longQuery, 0,
       "(p," + std::string(3, 'a') + "...,0,200000)"},
      {"200,000 characters, one attempt per position: the search budget", R"((?:a|aa){0,8}c)",
       longQuery + "bc", -1, ""},
      {"catastrophic backtracking on a crafted query: the match limit", R"((a|aa)*b)",
       std::string(40, 'a') + "cb", -1, ""},
      {"the same pattern where it matches", R"((a|aa)*b)", "aab", 0, "(p,aab,0,3)"},
  };
  for (const LimitCase& c : cases) {
    // The vocabulary word aa tags nearly every position of the long query,
    // so the later stages also see some 200,000 tags.
    const NluConfigPtr config = ParseConfigJson(
        std::string(R"({"version": 1, "vocabMap": {"w": ["aa"]}, "regexVocabMap": {"p": [")") +
        c.pattern + R"("]}})");
    ASSERT_NE(config, nullptr) << c.label;
    std::shared_ptr<NluEngine> engine;
    CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });

    int32_t code = 0;
    IntentResult answer;
    auto out = CaptureOutput([&] { answer = engine->Process(c.query.c_str(), code); });
    EXPECT_EQ(code, c.code) << c.label;
    if (c.code == -1) {
      EXPECT_EQ(out.err, "tagger process exception!\n") << c.label;
      EXPECT_EQ(answer.intent, "") << c.label;
      continue;
    }
    EXPECT_EQ(out.err, "") << c.label;
    code = 0;
    auto tags = engine->tagger->Process(c.query.c_str(), code);
    ASSERT_TRUE(tags.has_value()) << c.label;
    std::vector<Tag> patternTags;
    for (Tag& t : tags->slots) {
      if (t.name != "p") continue;
      if (t.text.size() > 3) t.text = t.text.substr(0, 3) + U"...";
      patternTags.push_back(t);
    }
    EXPECT_EQ(Describe(patternTags), c.tags) << c.label;
  }
}

}  // namespace
}  // namespace lumen
