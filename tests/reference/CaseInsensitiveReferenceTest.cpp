// The reference pipeline with caseInsensitive on answers as the engine does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "reference/ReferencePipeline.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

std::string Spell(const NluResult& r) {
  std::string s = r.intent;
  for (const NluSlot& slot : r.slots) {
    s += " " + slot.key + "=" + slot.value + "@" + std::to_string(slot.start);
  }
  return s;
}

TEST(CaseInsensitiveReference, AgreesWithTheEngine) {
  const std::string json = R"({"options": {"caseInsensitive": true},
    "vocabMap": {"city": ["Москва", "paris"], "Shop": ["aldi"]},
    "regexVocabMap": {"temp": ["\\d+k"], "code": ["[a-c]x"]},
    "intentMap": {
      "go": {"name": "go", "slots": [{"name": "city", "tag": "city"}], "regexRules": ["GO TO <city>"]},
      "shop": {"name": "shop", "slots": [{"name": "s", "tag": "Shop"}], "regexRules": ["at <Shop>"]},
      "heat": {"name": "heat", "slots": [{"name": "t", "tag": "temp"}], "regexRules": ["heat( to)? <temp>"]},
      "code": {"name": "code", "slots": [{"name": "c", "tag": "code"}], "regexRules": ["[^Q]+ <code>"]}}})";
  NluConfigPtr config = ParseConfigJson(json);
  ASSERT_NE(config, nullptr);
  std::shared_ptr<NluEngine> engine;
  testing::CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
  const reference::ReferencePipeline oracle(*config, reference::RegexBackend::kLayer,
                                            reference::RuleCompilation::kOnce);
  const std::vector<std::string> queries = {
      "go to МОСКВА",  "GO TO Paris", "at ALDI", "AT aldi",    "heat to 30K",
      "HEAT 30\u212A", "enter BX",    "q cx",    "go to rome", "",
  };
  for (const std::string& q : queries) {
    NluResult fromEngine;
    testing::CaptureOutput([&] { fromEngine = ProcessQueryWith(engine.get(), q); });
    NluResult fromOracle;
    testing::CaptureOutput([&] { fromOracle = oracle.Process(q); });
    EXPECT_EQ(Spell(fromEngine), Spell(fromOracle)) << q;
    // Folded both ways: [^Q] leaves out q, and the answers are not all unknown.
    if (q == "q cx") {
      EXPECT_EQ(Spell(fromOracle), "unknown");
    }
    if (q == "enter BX") {
      EXPECT_EQ(Spell(fromOracle), "code code=BX@6");
    }
  }
}

}  // namespace
}  // namespace lumen
