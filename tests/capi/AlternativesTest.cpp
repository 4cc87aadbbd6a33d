// A query's alternatives and their scores through the C interface and its
// C++ wrapper: the order, the scores, the first answer against a plain
// parse, and the arguments refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumen_nlu.h"
#include "lumen_nlu.hpp"

namespace {

using lumen::nlu::Engine;
using lumen::nlu::Result;

// "intent key=value ... :score" for one answer.
std::string Line(const Result& r) {
  std::string out = r.intent;
  for (const lumen::nlu::Slot& s : r.slots) out += " " + s.key + "=" + s.value;
  char score[32];
  std::snprintf(score, sizeof score, ":%g", r.score);
  return out + score;
}

std::vector<std::string> Alternatives(const Engine& engine, const std::string& query, size_t max,
                                      Result* answer = nullptr) {
  std::vector<Result> alternatives;
  const Result first = engine.ParseAlternatives(query, max, alternatives);
  if (answer != nullptr) *answer = first;
  std::vector<std::string> lines;
  for (const Result& r : alternatives) lines.push_back(Line(r));
  return lines;
}

// Two rule intents that take the same tags, a slot-less one, and a
// template intent: "turn on the kitchen light" (25 characters) has
// candidates covering 12, 7 and 5 characters, and the template's words.
const char* const kConfig = R"json({
  "options": {"matchWithoutTags": true},
  "vocabMap": {"area": ["kitchen", "living room"], "name": ["light", "kitchen light"]},
  "intentMap": {
    "on": {"slots": [{"tag": "area"}, {"tag": "name"}],
           "regexRules": ["turn on the <area> <name>", "turn on the <area>.*", "turn on the <name>",
                          "turn on the .*<name>"]},
    "any": {"regexRules": ["turn on .*"]},
    "lamp": {"templates": [{"sentences": ["turn on the kitchen {thing}"]}]}
  },
  "lists": {"thing": {"values": ["light"]}}
})json";

TEST(Alternatives, RankedDistinctAndNeverRising) {
  const Engine engine = Engine::FromJson(kConfig);
  Result answer;
  const std::vector<std::string> all =
      Alternatives(engine, "turn on the kitchen light", 16, &answer);
  ASSERT_FALSE(all.empty());
  // The first is the plain answer, with the same score.
  const Result plain = engine.Parse("turn on the kitchen light");
  EXPECT_EQ(all.front(), Line(plain));
  EXPECT_EQ(Line(answer), Line(plain));
  EXPECT_EQ(all, (std::vector<std::string>{
                     // 21 template characters (its words, not the spaces) of 25.
                     "lamp thing=light:0.84",
                     // More coverage first, then fewer slots.
                     "on name=kitchen light:0.52",
                     "on area=kitchen name=light:0.48",
                     "on area=kitchen:0.28",
                     "on name=light:0.2",
                     "any:0",
                 }));
  // max cuts the same list.
  EXPECT_EQ(Alternatives(engine, "turn on the kitchen light", 2),
            (std::vector<std::string>{all[0], all[1]}));
  EXPECT_EQ(Alternatives(engine, "turn on the kitchen light", 1),
            (std::vector<std::string>{all[0]}));
}

TEST(Alternatives, UnknownAndScoresOfPlainParses) {
  const Engine engine = Engine::FromJson(kConfig);
  Result answer;
  EXPECT_TRUE(Alternatives(engine, "make coffee", 3, &answer).empty());
  EXPECT_EQ(Line(answer), "unknown:0");
  EXPECT_EQ(Line(engine.Parse("make coffee")), "unknown:0");
  // A slot-less answer covers nothing.
  EXPECT_EQ(Line(engine.Parse("turn on the radio")), "any:0");
  EXPECT_EQ(Alternatives(engine, "turn on the radio", 3), (std::vector<std::string>{"any:0"}));
}

TEST(Alternatives, ContextAndFailuresThroughTheCInterface) {
  const Engine engine = Engine::FromJson(kConfig);
  lumen_result_list* list = nullptr;
  lumen_error* error = nullptr;
  for (const size_t max : {size_t{0}, size_t{17}}) {
    EXPECT_EQ(lumen_engine_parse_alternatives(engine.get(), "turn on", nullptr, max, &list, &error),
              LUMEN_BAD_ARGUMENT);
    EXPECT_EQ(list, nullptr);
    lumen_error_free(error);
    error = nullptr;
  }
  EXPECT_EQ(lumen_engine_parse_alternatives(engine.get(), "turn on", "[1]", 2, &list, &error),
            LUMEN_BAD_ARGUMENT);
  lumen_error_free(error);
  error = nullptr;
  EXPECT_EQ(lumen_engine_parse_alternatives(nullptr, "turn on", nullptr, 2, &list, &error),
            LUMEN_BAD_ARGUMENT);
  lumen_error_free(error);
  error = nullptr;

  // A query that is not UTF-8 fails in the tagger: no alternatives, the
  // answer carries the error code.
  ASSERT_EQ(lumen_engine_parse_alternatives(engine.get(), "turn \xff", "{}", 3, &list, &error),
            LUMEN_OK);
  EXPECT_EQ(lumen_result_list_count(list), 0u);
  EXPECT_EQ(lumen_result_error_code(lumen_result_list_answer(list)), -1);
  EXPECT_EQ(lumen_result_score(lumen_result_list_answer(list)), 0);
  EXPECT_EQ(lumen_result_list_get(list, 0), nullptr);
  lumen_result_list_free(list);

  ASSERT_EQ(lumen_engine_parse_alternatives(engine.get(), "turn on the kitchen light",
                                            R"({"area": "kitchen"})", 3, &list, &error),
            LUMEN_OK);
  ASSERT_EQ(lumen_result_list_count(list), 3u);
  EXPECT_STREQ(lumen_result_intent(lumen_result_list_get(list, 0)), "lamp");
  EXPECT_EQ(lumen_result_list_get(list, 3), nullptr);
  lumen_result_list_free(list);
  lumen_result_list_free(nullptr);
  EXPECT_EQ(lumen_result_score(nullptr), 0);
  EXPECT_EQ(lumen_result_list_count(nullptr), 0u);
}

}  // namespace
