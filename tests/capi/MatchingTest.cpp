// The matching members through the C interface (lumen_nlu.hpp), as a host
// sees them: the tags the value readers find ("builtins"), the options
// matchWithoutTags, wholeWords and collapseWhitespace.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lumen_nlu.hpp"

namespace {

using lumen::nlu::Engine;
using lumen::nlu::Result;

// The answer spelled "intent key=value(canonical)@start+length ...".
std::string Spell(const Result& r) {
  std::string s = r.intent;
  for (const auto& slot : r.slots) {
    s += " " + slot.key + "=" + slot.value;
    if (slot.canonical) s += "(" + *slot.canonical + ")";
    s += "@" + std::to_string(slot.start) + "+" + std::to_string(slot.length);
  }
  return s;
}

struct Case {
  const char* query;
  const char* answer;
};

void ExpectAnswers(const Engine& engine, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Spell(engine.Parse(c.query)), c.answer) << c.query;
}

// Numbers, percentages and durations in English and Chinese tag themselves;
// a rule takes the reading it needs among the nested ones, and each slot
// carries its reading as its canonical value.
TEST(Builtins, ValueReadersTagTheQuery) {
  const Engine engine = Engine::FromJson(R"json({
    "vocabMap": {"thing": ["volume", "音量"]},
    "builtins": {"amount": "number", "share": "percent", "length": "duration"},
    "intentMap": {
      "set": {"slots": [{"tag": "thing"}, {"tag": "amount"}],
              "regexRules": ["set <thing> to <amount>", "把<thing>调到<amount>"]},
      "dim": {"slots": [{"tag": "share"}], "regexRules": ["dim to <share>"]},
      "timer": {"slots": [{"tag": "length"}, {"tag": "amount"}],
                "regexRules": ["timer for <length>", "<amount> timers", "定<length>的闹钟"]}}})json");
  ExpectAnswers(
      engine,
      {
          {"set volume to fifty five", "set thing=volume@4+6 amount=fifty five(55)@14+10"},
          {"set volume to 5", "set thing=volume@4+6 amount=5(5)@14+1"},
          {"把音量调到三十五", "set thing=音量@1+2 amount=三十五(35)@5+3"},
          {"dim to 50%", "dim share=50%(50)@7+3"},
          {"dim to fifty percent", "dim share=fifty percent(50)@7+13"},
          {"timer for 5 and a half minutes", "timer length=5 and a half minutes(PT5M30S)@10+20"},
          {"5 and a half timers", "timer amount=5 and a half(5.5)@0+12"},
          {"定一个半小时的闹钟", "timer length=一个半小时(PT1H30M)@1+5"},
          {"set volume to fifty bananas", "unknown"},
          {"set volume to5", "unknown"},
      });
}

// Slot-less intents and rules without placeholders answer the query as it
// is, below every candidate with slots; off, they never match.
TEST(MatchWithoutTags, TheCombinationWithoutTagsIsTriedForEveryIntent) {
  const std::string config = R"json({
    "vocabMap": {"thing": ["music", "lights"]},
    "intentMap": {
      "pause": {"slots": [{"tag": "thing"}], "regexRules": ["pause", "pause the <thing>"]},
      "nevermind": {"regexRules": ["never ?mind"]},
      "stop": {"regexRules": ["stop the music", "stop"]},
      "halt": {"regexRules": ["stop"]},
      "switch": {"slots": [{"tag": "thing"}], "regexRules": ["(stop|start) the <thing>"]}}})json";
  const std::string with = R"({"options": {"matchWithoutTags": true},)" + config.substr(1);
  ExpectAnswers(Engine::FromJson(with),
                {
                    {"pause", "pause"},
                    {"pause the music", "pause thing=music@10+5"},
                    {"nevermind", "nevermind"},
                    {"never mind", "nevermind"},
                    // A candidate with slots wins over one without, whatever the order.
                    {"stop the music", "switch thing=music@9+5"},
                    // Two slot-less candidates: the first intent key.
                    {"stop", "halt"},
                    {"hello", "unknown"},
                });
  ExpectAnswers(Engine::FromJson(config), {
                                              {"pause", "unknown"},
                                              {"pause the music", "pause thing=music@10+5"},
                                              {"nevermind", "unknown"},
                                              {"stop", "unknown"},
                                              {"stop the music", "switch thing=music@9+5"},
                                          });
}

// A rule that does not compile fails every query that reaches it: with the
// option, the combination without tags reaches every intent.
TEST(MatchWithoutTags, ABadRuleOfAnyIntentIsReached) {
  const std::string config = R"json({
    "vocabMap": {"thing": ["music"]},
    "intentMap": {
      "a_play": {"slots": [{"tag": "thing"}], "regexRules": ["play <thing>"]},
      "broken": {"regexRules": ["("]}}})json";
  EXPECT_EQ(Spell(Engine::FromJson(config).Parse("play music")), "a_play thing=music@5+5");
  const Engine with =
      Engine::FromJson(R"({"options": {"matchWithoutTags": true},)" + config.substr(1));
  EXPECT_EQ(Spell(with.Parse("play music")), "");
  // The trace says which rule failed: the combination without tags, last.
  const std::string trace = with.Explain("play music");
  EXPECT_NE(trace.find("\"combinations\":[[{"), std::string::npos) << trace;
  EXPECT_NE(trace.find("}],[]]"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("\"failure\":null"), std::string::npos) << trace;
}

// A word tags only between word boundaries, in every script written with
// spaces; in Chinese, Japanese and Thai it tags anywhere, as without the
// option. One slot per answer: the longest word the query holds whole.
TEST(WholeWords, WordsTagBetweenBoundariesOnly) {
  const std::string config = R"json({
    "vocabMap": {"w": ["lamp", "on", "light", "TV", "свет", "don't", "o", "5", "下一台", "ไฟ",
                       "テレビ", "café"]},
    "intentMap": {"i": {"slots": [{"tag": "w"}], "regexRules": ["[^<>]*<w>[^<>]*"]}}})json";
  const Engine whole = Engine::FromJson(R"({"options": {"wholeWords": true},)" + config.substr(1));
  const Engine plain = Engine::FromJson(config);
  const struct {
    const char* query;
    const char* whole;  // the answer with the option
    const char* plain;  // and without
  } cases[] = {
      {"turn on the lamps", "i w=on@5+2", "i w=lamp@12+4"},
      {"carbon monoxide", "unknown", "i w=on@4+2"},
      {"lamp", "i w=lamp@0+4", "i w=lamp@0+4"},
      {"the lamp, please", "i w=lamp@4+4", "i w=lamp@4+4"},
      {"(lamp)", "i w=lamp@1+4", "i w=lamp@1+4"},
      {"включи светильник", "unknown", "i w=свет@7+4"},
      {"включи свет", "i w=свет@7+4", "i w=свет@7+4"},
      // An apostrophe between letters is inside a word; elsewhere not.
      {"i don't know", "i w=don't@2+5", "i w=don't@2+5"},
      {"o'clock", "unknown", "i w=o@0+1"},
      {"'o'", "i w=o@1+1", "i w=o@1+1"},
      {"room 5b", "unknown", "i w=5@5+1"},
      {"cafés", "unknown", "i w=café@0+4"},
      // Scripts without spaces: anywhere; "TV" beside Han is whole.
      {"TV下一台", "i w=下一台@2+3", "i w=下一台@2+3"},
      {"换到TV", "i w=TV@2+2", "i w=TV@2+2"},
      {"TVs", "unknown", "i w=TV@0+2"},
      {"เปิดไฟหน่อย", "i w=ไฟ@4+2", "i w=ไฟ@4+2"},
      {"テレビをつけて", "i w=テレビ@0+3", "i w=テレビ@0+3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Spell(whole.Parse(c.query)), c.whole) << c.query;
    EXPECT_EQ(Spell(plain.Parse(c.query)), c.plain) << c.query;
  }
}

// With collapseWhitespace any run of White_Space matches a space of a word,
// and the synonyms of "values" compare with white space collapsed; off, a
// word matches its own spaces only.
TEST(CollapseWhitespace, RunsOfWhiteSpaceMatchASpaceOfAWord) {
  const std::string config = R"json({
    "vocabMap": {"room": ["living room", "kitchen"]},
    "values": {"room": {"living room": "lounge"}},
    "intentMap": {"go": {"slots": [{"tag": "room"}], "regexRules": ["go to the <room>"]}}})json";
  const Engine collapsed =
      Engine::FromJson(R"({"options": {"collapseWhitespace": true},)" + config.substr(1));
  const Engine plain = Engine::FromJson(config);
  // Every character of White_Space, alone and in a run.
  const char* spaces[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",
                          "\u0085", "\u00a0", "\u1680", "\u2000", "\u2005", "\u200a",
                          "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const char* space : spaces) {
    for (const std::string& run : {std::string(space), std::string(space) + " " + space}) {
      const std::string query = "go to the living" + run + "room";
      const Result r = collapsed.Parse(query);
      SCOPED_TRACE(query);
      ASSERT_EQ(r.intent, "go");
      ASSERT_EQ(r.slots.size(), 1u);
      EXPECT_EQ(r.slots[0].value, "living" + run + "room");
      EXPECT_EQ(r.slots[0].canonical, "lounge");
      if (run != " ") {
        EXPECT_EQ(plain.Parse(query).intent, "unknown");
      }
    }
  }
  ExpectAnswers(collapsed,
                {
                    {"go to the livingroom", "unknown"},
                    {"go to the living\u200broom", "unknown"},  // zero width space: no White_Space
                    {"go to the  kitchen", "go room=kitchen@11+7"},
                });
}

}  // namespace
