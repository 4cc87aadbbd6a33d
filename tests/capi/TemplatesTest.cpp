// Sentence templates through the C interface, as a host uses them: one
// table of configurations and queries for each construct, each answer
// written as one line "intent key=value[canonical]@start+length ...".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumen_nlu.h"
#include "lumen_nlu.hpp"

namespace {

// The answer as one line; slots without a place are written "@-".
std::string Answer(lumen_result* r) {
  std::string out = lumen_result_intent(r);
  for (size_t i = 0; i < lumen_result_slot_count(r); ++i) {
    const lumen_slot* s = lumen_result_slot(r, i);
    out += std::string(" ") + s->key + "=" + s->value;
    if (s->canonical != nullptr) out += std::string("[") + s->canonical + "]";
    if (s->start < 0) {
      out += "@-";
      EXPECT_EQ(s->length, 0);
    } else {
      out += "@" + std::to_string(s->start) + "+" + std::to_string(s->length);
    }
  }
  return out;
}

lumen_engine* Build(const std::string& config, const char* lists = nullptr) {
  lumen_engine* engine = nullptr;
  lumen_error* error = nullptr;
  const lumen_build_options options{};
  const lumen_status status =
      lists == nullptr
          ? lumen_engine_from_json(config.data(), config.size(), &options, &engine, &error)
          : lumen_engine_from_json_with_lists(config.data(), config.size(), lists,
                                              std::char_traits<char>::length(lists), &options,
                                              &engine, &error);
  EXPECT_EQ(status, LUMEN_OK) << lumen_error_message(error);
  lumen_error_free(error);
  return engine;
}

std::string Parse(const lumen_engine* engine, const std::string& query,
                  const char* context = nullptr) {
  lumen_result* r = nullptr;
  lumen_error* error = nullptr;
  const lumen_status status =
      lumen_engine_parse_with_context(engine, query.c_str(), context, &r, &error);
  EXPECT_EQ(status, LUMEN_OK) << lumen_error_message(error);
  lumen_error_free(error);
  if (r == nullptr) return "<no result>";
  std::string out = Answer(r);
  lumen_result_free(r);
  return out;
}

struct Case {
  const char* query;
  const char* context;  // may be null
  const char* answer;
};

void Check(const std::string& config, const std::vector<Case>& cases, const char* lists = nullptr) {
  lumen_engine* engine = Build(config, lists);
  ASSERT_NE(engine, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(engine, c.query, c.context), c.answer)
        << "query: " << c.query
        << (c.context != nullptr ? std::string(" context: ") + c.context : std::string());
  }
  lumen_engine_release(engine);
}

TEST(Templates, SyntaxAlternativesOptionalPermutationRules) {
  const std::string config = R"json({
    "options": {"caseInsensitive": true},
    "expansionRules": {"the": "the|a", "light name": "[<the>] (lamp|light)[s]"},
    "intentMap": {
      "on": {"templates": [{"sentences": [
        "(turn|switch) on <light name>", "<light name> on(|, please)", "(red;blue;green) now"]}]},
      "pause": {"templates": [{"sentences": ["pause", "暂停"]}]}
    }
  })json";
  Check(config, {
                    {"turn on the lights", nullptr, "on"},
                    {"Switch on lamp", nullptr, "on"},
                    {"turn on a  lamp.", nullptr, "on"},
                    {"lamps on, please", nullptr, "on"},
                    {"lamps on", nullptr, "on"},
                    {"turn on the the lamp", nullptr, "unknown"},
                    {"blue green red now", nullptr, "on"},
                    {"green red now", nullptr, "unknown"},
                    {"PAUSE!", nullptr, "pause"},
                    {"暂停", nullptr, "pause"},
                    {"pause it", nullptr, "unknown"},
                    {"turnon the lamp", nullptr, "unknown"},
                });
}

TEST(Templates, ListsValuesRangesAndWildcards) {
  const std::string config = R"json({
    "options": {"caseInsensitive": true},
    "skipWords": ["please", "i'd like to"],
    "lists": {
      "color": {"values": ["red", {"in": "(sky|light) blue", "out": "blue"}]},
      "store": {"values": ["Trader Joe[']s"]},
      "state": {"values": [{"in": "[securely] locked", "out": "locked"}]},
      "brightness": {"range": {"from": 0, "to": 100, "type": "percentage"}},
      "temp": {"range": {"from": 10, "to": 30, "fractions": "halves", "multiplier": 0.1}},
      "item": {"wildcard": true}
    },
    "intentMap": {
      "color": {"templates": [{"sentences": ["make it {color}", "shop at {store}",
                                              "is the door {state} [now]"]}]},
      "bright": {"templates": [{"sentences": ["set brightness to {brightness}[%| percent]",
                                               "brightness {brightness}"]}]},
      "temp": {"templates": [{"sentences": ["set to {temp} degrees"]}]},
      "add": {"templates": [{"sentences": ["add {item} to my list [in the kitchen]",
                                            "{item} is my favourite", "remind me to {item}"]}]}
    }
  })json";
  Check(
      config,
      {
          {"make it sky blue", nullptr, "color color=sky blue[blue]@8+8"},
          {"Make it RED", nullptr, "color color=RED[red]@8+3"},
          {"shop at trader joes", nullptr, "color store=trader joes[Trader Joes]@8+11"},
          {"is the door locked now?", nullptr, "color state=locked[locked]@12+6"},
          {"is the door securely locked now", nullptr, "color state=securely locked[locked]@12+15"},
          {"set brightness to 30%", nullptr, "bright brightness=30[30]@18+2"},
          {"set brightness to fifty percent", nullptr, "bright brightness=fifty[50]@18+5"},
          {"set brightness to 101", nullptr, "unknown"},
          {"brightness 40%", nullptr, "bright brightness=40%[40]@11+3"},
          {"set to 21.5 degrees", nullptr, "temp temp=21.5[2.15]@7+4"},
          {"set to 21.3 degrees", nullptr, "unknown"},
          {"add milk to my list.", nullptr, "add item=milk@4+4"},
          {"add milk to my list in the kitchen", nullptr, "add item=milk@4+4"},
          {"please add eggs, and ham to my list", nullptr, "add item=eggs, and ham@11+13"},
          {"pizza is my favourite", nullptr, "add item=pizza@0+5"},
          {"i'd like to remind me to call mom!", nullptr, "add item=call mom@25+8"},
      });
}

// The separators around a value are the sentence's: a space of the value
// at its start or end (before an empty optional part) matches nothing, so
// the slot never starts or ends with them and the value may end where the
// sentence goes on without a space.
TEST(Templates, ValueSpacesAtItsEndsMatchNothing) {
  const std::string config = R"json({
    "lists": {"area": {"values": ["[the] hall", "kitchen (area|)"]}},
    "intentMap": {"on": {"templates": [{"sentences": ["on {area}"], "ignoreWhitespace": true},
                                       {"sentences": ["{area}lights"]}]}}
  })json";
  Check(config, {
                    {"on hall", nullptr, "on area=hall[hall]@3+4"},
                    {"onthe hall", nullptr, "on area=the hall[the hall]@2+8"},
                    {"kitchenlights", nullptr, "on area=kitchen[kitchen]@0+7"},
                    {"kitchen arealights", nullptr, "on area=kitchen area[kitchen area]@0+12"},
                    {"kitchen lights", nullptr, "unknown"},
                });
}

// A percentage range that ends its sentence takes the sign or word, also
// from inside an alternative or an expansion rule that ends it.
TEST(Templates, APercentageAtTheEndThroughAlternativesAndRules) {
  const std::string config = R"json({
    "expansionRules": {"level": "{brightness}"},
    "lists": {"brightness": {"range": {"from": 0, "to": 100, "type": "percentage"}}},
    "intentMap": {"set": {"templates": [{"sentences": ["dim to <level>", "set to ({brightness}|max)",
                                                       "<level> now"]}]}}
  })json";
  Check(config, {
                    {"dim to fifty percent", nullptr, "set brightness=fifty percent[50]@7+13"},
                    {"set to 30%", nullptr, "set brightness=30%[30]@7+3"},
                    {"30 now", nullptr, "set brightness=30[30]@0+2"},
                    {"30% now", nullptr, "set brightness=30[30]@0+2"},
                });
}

// Bounds and steps are compared as decimals, not as doubles: past 2^53 a
// double cannot tell these numbers apart.
TEST(Templates, RangesAreJudgedExactly) {
  const std::string config = R"json({
    "lists": {"n": {"range": {"from": 0, "to": 10000000000000000000, "step": 3}}},
    "intentMap": {"count": {"templates": [{"sentences": ["count to {n}"]}]}}
  })json";
  Check(config, {
                    {"count to 9999999999999999999", nullptr,
                     "count n=9999999999999999999[9999999999999999999]@9+19"},
                    {"count to 9999999999999999998", nullptr, "unknown"},
                    {"count to 10000000000000000001", nullptr, "unknown"},
                });
}

// A range list reads what a builtin of the number kind tags: the same
// stretches with the same readings, in both languages, and none inside a
// word ("5th", "10min"). Each text is asked of an engine of the builtin
// and of one of the range, which must answer alike.
TEST(Templates, RangesReadWhatNumberBuiltinsTag) {
  lumen_engine* builtin = Build(R"json({
    "options": {"caseInsensitive": true},
    "builtins": {"n": "number"},
    "intentMap": {"set": {"slots": [{"tag": "n"}], "regexRules": ["set <n> now", "set <n>th now"]}}
  })json");
  lumen_engine* range = Build(R"json({
    "options": {"caseInsensitive": true},
    "lists": {"r": {"range": {"from": -1000000, "to": 1000000, "fractions": "tenths"}}},
    "intentMap": {"set": {"templates": [{"sentences": ["set {r:n} now", "set {r:n}th now"]}]}}
  })json");
  ASSERT_NE(builtin, nullptr);
  ASSERT_NE(range, nullptr);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"5", "5"},
      {"1,000", "1000"},
      {"twenty-five", "25"},
      {"Two Point Five", "2.5"},
      {"one and a half", "1.5"},
      {"a hundred and one", "101"},
      {"minus five", "-5"},
      {"fifty five", "55"},
      {"二十五", "25"},
      {"两千", "2000"},
      {"3万", "30000"},
      {"二点五", "2.5"},
      {"５０", "50"},
      {"5th", nullptr},
      {"10min", nullptr},
  };
  for (const auto& [text, canonical] : cases) {
    const std::string query = std::string("set ") + text + " now";
    const std::string answer = Parse(range, query);
    EXPECT_EQ(answer, Parse(builtin, query)) << query;
    if (canonical == nullptr) {
      EXPECT_EQ(answer, "unknown") << query;
    } else {
      EXPECT_EQ(answer.rfind("set n=" + std::string(text) + "[" + canonical + "]@4+", 0), 0u)
          << answer;
    }
  }
  lumen_engine_release(builtin);
  lumen_engine_release(range);
}

TEST(Templates, ContextRequiredExcludedAndTakenAsSlot) {
  const std::string config = R"json({
    "lists": {
      "name": {"values": [{"in": "ceiling lamp", "out": "light.ceiling",
                           "context": {"domain": "light"}},
                          {"in": "fan", "out": "fan.one", "context": {"domain": "fan"}},
                          {"in": "fan", "out": "light.fan", "context": {"domain": "light"}}]}
    },
    "intentMap": {
      "light_on": {"templates": [{"sentences": ["turn on [the] {name}"],
                                  "requiresContext": {"domain": "light"},
                                  "slots": {"domain": "light"}, "response": "ok"}]},
      "fan_on": {"templates": [{"sentences": ["turn on [the] {name}"],
                                "requiresContext": {"domain": ["fan"]}}]},
      "lights_here": {"templates": [{"sentences": ["lights on"],
                                     "requiresContext": {"area": {"slot": true}},
                                     "excludesContext": {"floor": "attic"}}]}
    }
  })json";
  Check(config, {
                    {"turn on the ceiling lamp", nullptr,
                     "light_on name=ceiling lamp[light.ceiling]@12+12 domain=light@-"},
                    {"turn on fan", nullptr, "fan_on name=fan[fan.one]@8+3"},
                    {"turn on fan", R"({"domain": "light"})", "fan_on name=fan[fan.one]@8+3"},
                    {"lights on", R"({"area": "Kitchen"})", "lights_here area=Kitchen@-"},
                    {"lights on", nullptr, "unknown"},
                    {"lights on", R"({"area": "Kitchen", "floor": "attic"})", "unknown"},
                });
}

// On a tie of coverage and wildcards, constant and context slots do not
// count as slots (they have no place in the query), and the group whose
// context tests the match passed ranks before one without: without these
// two rules each answer here would be the other intent's.
TEST(Templates, TiesGoToTheGroupWhoseContextDecided) {
  const std::string config = R"json({
    "lists": {"name": {"values": [{"in": "furnace", "out": "Furnace",
                                   "context": {"domain": "sensor"}}]}},
    "intentMap": {
      "a_climate": {"templates": [{"sentences": ["what is [the] {name} temperature"]}]},
      "b_state": {"templates": [{"sentences": ["what is [the] {name} temperature"],
                                 "requiresContext": {"domain": "sensor"},
                                 "slots": {"domain": "sensor"}}]},
      "c_sensor_on": {"templates": [{"sentences": ["furnace on"], "slots": {"domain": "sensor"}}]},
      "d_on": {"templates": [{"sentences": ["furnace on"]}]}
    }
  })json";
  Check(config, {
                    {"what is the furnace temperature?", nullptr,
                     "b_state name=furnace[Furnace]@12+7 domain=sensor@-"},
                    {"furnace on", nullptr, "c_sensor_on domain=sensor@-"},
                });
}

// A name written twice in a group's maps counts once, the last, as check
// says of every map of the format.
TEST(Templates, ARepeatedNameInAGroupsMapsTakesTheLast) {
  const std::string config = R"json({
    "intentMap": {"on": {"templates": [{"sentences": ["lights on"],
                                        "slots": {"d": "a", "d": "b"},
                                        "requiresContext": {"room": "x", "room": "y"}}]}}
  })json";
  Check(config, {{"lights on", R"({"room": "y"})", "on d=b@-"},
                 {"lights on", R"({"room": "x"})", "unknown"}});
}

// The query's ends are passed over, but for the template's own
// punctuation, which matches there.
TEST(Templates, TemplatePunctuationMatchesAtTheQuerysEnd) {
  const std::string config = R"json({
    "lists": {"b": {"range": {"from": 0, "to": 100, "type": "percentage"}}},
    "intentMap": {"dim": {"templates": [{"sentences": ["dim to {b} %", "dim {b}%"]}]},
                  "time": {"templates": [{"sentences": ["what time is it?"]}]}}
  })json";
  Check(config, {
                    {"dim to 30 %", nullptr, "dim b=30[30]@7+2"},
                    {"dim to 30%!", nullptr, "dim b=30[30]@7+2"},
                    {"dim 30%", nullptr, "dim b=30[30]@4+2"},
                    {"dim 30", nullptr, "unknown"},
                    {"what time is it?", nullptr, "time"},
                    {"what time is it", nullptr, "unknown"},
                });
}

// An optional around what may already match nothing has more than one way
// of matching nothing; thirty such parts in a row once made 2^30 ways,
// and the query ran out of its budget. The ways that are the same are
// walked once, and the match found first is still the one kept.
TEST(Templates, OptionalsInsideOptionalsCostOneWayOfNothing) {
  std::string sentence;
  for (int i = 0; i < 30; ++i) sentence += "[[x]] ";
  const std::string config = R"json({
    "lists": {"area": {"values": ["the hall", "hall"]}},
    "intentMap": {"go": {"templates": [{"sentences": [")json" +
                             sentence + R"json(go", "[(|)] stop [[(|)]|] now"]}]},
                  "on": {"templates": [{"sentences": ["(|[the]) {area}"]}]}}
  })json";
  Check(config, {
                    {"go", nullptr, "go"},
                    {"x x x go", nullptr, "go"},
                    {"stop now", nullptr, "go"},
                    {"stopnow", nullptr, "unknown"},
                    {"the hall", nullptr, "on area=the hall[the hall]@0+8"},
                });
}

TEST(Templates, RunTimeListsReplaceTheConfiguration) {
  const std::string config = R"json({
    "lists": {"area": {"values": ["kitchen"]}},
    "intentMap": {"on": {"templates": [{"sentences": ["lights on in [the] {area}"],
                                        "lists": {"area": {"values": ["hall"]}}}]}}
  })json";
  Check(config, {{"lights on in the hall", nullptr, "on area=hall[hall]@17+4"},
                 {"lights on in the kitchen", nullptr, "unknown"}});
  Check(config,
        {{"lights on in the hall", nullptr, "unknown"},
         {"lights on in the garage", nullptr, "on area=garage[Garage]@17+6"}},
        R"({"area": {"values": [{"in": "garage", "out": "Garage"}]}})");
}

TEST(Templates, TheCppWrapperCarriesContextListsAndResponse) {
  const std::string config = R"json({
    "intentMap": {"on": {"templates": [{"sentences": ["{area} on"], "response": "done \"x\"",
                                        "requiresContext": {"user": {"slot": true}}}]}}
  })json";
  const auto engine =
      lumen::nlu::Engine::FromJsonWithLists(config, R"({"area": {"values": ["hall"]}})");
  const lumen::nlu::Result r = engine.Parse("hall on", {{"user", "a \"quoted\" name"}});
  ASSERT_EQ(r.intent, "on");
  EXPECT_EQ(r.response, "done \"x\"");
  ASSERT_EQ(r.slots.size(), 2u);
  EXPECT_TRUE(r.slots[0].placed());
  EXPECT_FALSE(r.slots[1].placed());
  EXPECT_EQ(r.slots[1].value, "a \"quoted\" name");
  EXPECT_EQ(engine.Parse("hall on").intent, "unknown");
}

TEST(Templates, ContextAndListsThatAreNotJsonAreRefused) {
  lumen_engine* engine = Build(R"({"intentMap": {}})");
  lumen_result* r = nullptr;
  lumen_error* error = nullptr;
  EXPECT_EQ(lumen_engine_parse_with_context(engine, "x", "[1]", &r, &error), LUMEN_BAD_ARGUMENT);
  EXPECT_EQ(r, nullptr);
  lumen_error_free(error);
  error = nullptr;
  EXPECT_EQ(lumen_engine_parse_with_context(engine, "x", "{\"a\": \"\xff\"}", &r, &error),
            LUMEN_INVALID_UTF8);
  lumen_error_free(error);
  lumen_engine_release(engine);
  const std::string config = "{}";
  lumen_engine* none = nullptr;
  error = nullptr;
  const lumen_build_options options{};
  EXPECT_EQ(lumen_engine_from_json_with_lists(config.data(), config.size(), "[", 1, &options, &none,
                                              &error),
            LUMEN_BAD_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  lumen_error_free(error);
}

}  // namespace
