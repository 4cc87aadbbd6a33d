// The option fuzzy through the C interface and its C++ wrapper: exact
// matches first, the edits and canonical values of slots matched with
// edits, and the alternatives' order and scores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lumen_nlu.h"
#include "lumen_nlu.hpp"

namespace {

using lumen::nlu::Engine;
using lumen::nlu::Result;

// "intent key=value(canonical)~edits ... :score".
std::string Line(const Result& r) {
  std::string out = r.intent;
  for (const lumen::nlu::Slot& s : r.slots) {
    out += " " + s.key + "=" + s.value;
    if (s.canonical) out += "(" + *s.canonical + ")";
    if (s.edits > 0) out += "~" + std::to_string(s.edits);
  }
  char score[32];
  std::snprintf(score, sizeof score, ":%g", r.score);
  return out + score;
}

std::string Config(const std::string& options) {
  return R"json({
    "options": )json" +
         options + R"json(,
    "vocabMap": {"area": ["kitchen", "garage"], "name": ["kitchen light", "light", "lamp"]},
    "values": {"area": {"kitchen": "room.kitchen"}},
    "intentMap": {
      "on": {"slots": [{"tag": "area"}, {"tag": "name"}],
             "regexRules": ["turn on the <area> <name>", "turn on the <name>",
                            "turn on the <area>.*", "switch on the .*<name>"]}
    }
  })json";
}

TEST(Fuzzy, OnlyWhenNothingMatchesAsWritten) {
  const Engine off = Engine::FromJson(Config("{}"));
  const Engine on = Engine::FromJson(Config(R"({"fuzzy": {"maxEdits": 1}})"));
  const struct {
    const char* query;
    const char* off;
    const char* on;
  } cases[] = {
      // Nothing as written: the words with one edit.
      {"turn on the garge", "unknown:0", "on area=garge(garage)~1:0.2353"},
      // An answer as written is kept, though a fuzzy "kitchn" would cover more.
      {"switch on the kitchn light", "on name=light:0.1923", "on name=light:0.1923"},
      // Too far, or too short to take an edit ("lamp" has four characters).
      {"turn on the grag door", "unknown:0", "unknown:0"},
      {"turn on the lamb", "unknown:0", "unknown:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Line(off.Parse(c.query)), c.off) << c.query;
    EXPECT_EQ(Line(on.Parse(c.query)), c.on) << c.query;
  }
}

TEST(Fuzzy, AlternativesRankEditsBelowExactCharacters) {
  const Engine engine = Engine::FromJson(Config(R"({"fuzzy": {"maxEdits": 1}})"));
  std::vector<Result> alternatives;
  const Result answer = engine.ParseAlternatives("turn on the kitchn light", 16, alternatives);
  std::vector<std::string> lines;
  for (const Result& r : alternatives) lines.push_back(Line(r));
  // 24 characters; each edit takes one off its slot's coverage: 12 - 1,
  // then 6 - 1 + 5, then 6 - 1. The word's canonical value ("room.kitchen")
  // or else the word itself is the slot's canonical.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "on name=kitchn light(kitchen light)~1:0.4583",
                       "on area=kitchn(room.kitchen)~1 name=light:0.4167",
                       "on area=kitchn(room.kitchen)~1:0.2083",
                   }));
  EXPECT_EQ(Line(answer), lines.front());
  EXPECT_EQ(Line(engine.Parse("turn on the kitchn light")), lines.front());
}

TEST(Fuzzy, SlotEditsThroughTheCInterface) {
  const std::string config = Config(R"({"fuzzy": {"maxEdits": 2, "minWordLength": 6}})");
  lumen_engine* engine = nullptr;
  ASSERT_EQ(lumen_engine_from_json(config.c_str(), config.size(), nullptr, &engine, nullptr),
            LUMEN_OK);
  lumen_result* result = nullptr;
  const std::string query = "turn on the kichen lihgt";
  ASSERT_EQ(lumen_engine_parse(engine, query.c_str(), query.size(), &result, nullptr), LUMEN_OK);
  EXPECT_STREQ(lumen_result_intent(result), "on");
  ASSERT_EQ(lumen_result_slot_count(result), 1u);
  const lumen_slot* slot = lumen_result_slot(result, 0);
  EXPECT_STREQ(slot->value, "kichen lihgt");
  EXPECT_STREQ(slot->canonical, "kitchen light");
  EXPECT_EQ(lumen_result_slot_edits(result, 0), 2u);  // a letter left out, two swapped
  EXPECT_EQ(lumen_result_slot_edits(result, 1), 0u);  // past the end
  EXPECT_EQ(lumen_result_slot_edits(nullptr, 0), 0u);
  lumen_result_free(result);
  lumen_engine_release(engine);
}

}  // namespace
