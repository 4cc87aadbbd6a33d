// The engine on the bundled real data sets must give exactly the intent
// accuracy that the configurations are documented to yield (data/README.md).
// A translator or parser fault moves these numbers.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RealDataAccuracy, MatchesTheDocumentedFigures) {
  const struct {
    const char* name;
    int correct;
    int total;
  } sets[] = {{"ha_zh-cn", 187, 232}, {"ha_en", 731, 1024}, {"hwu64_en", 57, 1076}};
  for (const auto& set : sets) {
    const std::string base = std::string(LUMEN_REAL_DATA_DIR) + "/" + set.name;
    NluConfigPtr config = ParseConfigJson(ReadFile(base + ".config.json"));
    ASSERT_NE(config, nullptr) << set.name;
    std::shared_ptr<NluEngine> engine;
    testing::CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
    ASSERT_NE(engine, nullptr) << set.name;
    std::istringstream lines(ReadFile(base + ".test.jsonl"));
    std::string line;
    int total = 0;
    int correct = 0;
    while (std::getline(lines, line)) {
      rapidjson::Document doc;
      doc.Parse(line.c_str());
      ASSERT_FALSE(doc.HasParseError()) << line;
      int32_t code = 0;
      const NluResult answer = ToNluResult(engine->Process(doc["query"].GetString(), code));
      ++total;
      if (answer.intent == doc["intent"].GetString()) ++correct;
    }
    EXPECT_EQ(total, set.total) << set.name;
    EXPECT_EQ(correct, set.correct) << set.name;
  }
}

}  // namespace
}  // namespace lumen
