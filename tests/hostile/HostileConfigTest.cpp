// Configurations no one should write, read and built all the same: deep
// nesting anywhere (the reader does not recurse), ten thousand intents, a
// ten-megabyte word. Each gives the engine the configuration describes, or
// none when the text is not JSON.
#include <gtest/gtest.h>

#include <string>

#include "hostile/HostileSupport.h"

namespace lumen {
namespace {

using testing::Answer;
using testing::Describe;
using testing::EngineFromJson;

constexpr size_t kDeep = 1'000'000;

// Opens all levels before closing them: a depth of 3 gives "[[[]]]" for square brackets.
std::string Nest(char open, char close, size_t depth) {
  return std::string(depth, open) + std::string(depth, close);
}

// Each level takes six characters, five to open and one to close, and the innermost value is 1: a
// depth of 2 gives {"a":{"a":1}}. The loop builds the text without recursion, so the depth costs
// no stack here.
std::string NestedObjects(size_t depth) {
  std::string out;
  out.reserve(depth * 6 + 2);
  for (size_t i = 0; i < depth; ++i) out += "{\"a\":";
  out += "1";
  out.append(depth, '}');
  return out;
}

// A member without the root object around it: the cases that use it put their own members before
// it and the closing brace after it.
constexpr char kHello[] =
    R"("intentMap": {"hi": {"slots": [{"tag": "w"}], "regexRules": ["<w>"]}})";

// The nested value stands ahead of members or elements the answer depends on. The right answer
// therefore shows that the reader got past the nesting and resumed at the proper level, not merely
// that it survived.
TEST(HostileConfig, MillionNestingLevels) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // Describe() of the answer to "hi"; empty: no engine
  };
  const Case cases[] = {
      {"arrays in an ignored member",
       R"({"x": )" + Nest('[', ']', kDeep) + R"(, "version": 6, "vocabMap": {"w": ["hi"]}, )" +
           kHello + "}",
       "6|hi|w=hi@0+2;"},
      {"objects in an ignored member",
       R"({"x": )" + NestedObjects(kDeep) + R"(, "version": 6, "vocabMap": {"w": ["hi"]}, )" +
           kHello + "}",
       "6|hi|w=hi@0+2;"},
      {"arrays among the words (passed over)",
       R"({"version": 6, "vocabMap": {"w": [)" + Nest('[', ']', kDeep) + R"(, "hi"]}, )" + kHello +
           "}",
       "6|hi|w=hi@0+2;"},
      {"arrays among the slots (passed over)",
       R"({"version": 6, "vocabMap": {"w": ["hi"]}, "intentMap": {"hi": {"slots": [)" +
           Nest('[', ']', kDeep) + R"(, {"tag": "w"}], "regexRules": ["<w>"]}}})",
       "6|hi|w=hi@0+2;"},
      {"a million opening brackets", std::string(kDeep, '['), ""},
      {"a million levels never closed", R"({"x": )" + std::string(kDeep, '{'), ""},
      {"a nested root that is not an object", Nest('[', ']', kDeep), ""},
  };
  for (const Case& c : cases) {
    const auto engine = EngineFromJson(c.text);
    // An empty expectation means that the text yields no engine, so there is nothing to ask.
    if (c.expected.empty()) {
      EXPECT_EQ(engine, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(engine, nullptr) << c.what;
    EXPECT_EQ(Describe(Answer(*engine, "hi").result), c.expected) << c.what;
  }
}

// Each intent accepts the tagged word followed by its own number, with any leading zeros. The
// queries pick one from the middle, the last one, and none at all.
TEST(HostileConfig, TenThousandIntents) {
  std::string text = R"({"version": 8, "vocabMap": {"w": ["a"]}, "intentMap": {)";
  for (int i = 0; i < 10'000; ++i) {
    if (i > 0) text += ",";
    // Not plain text, so that each rule is compiled when first reached.
    text += "\"i" + std::to_string(i) + R"(": {"slots": [{"tag": "w"}], "regexRules": ["<w> 0*)" +
            std::to_string(i) + "\"]}";
  }
  // Closes intentMap and then the root object.
  text += "}}";
  const auto engine = EngineFromJson(text);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->parser->intents().size(), 10'000u);
  // The rule has to cover the whole query: the rule of i5, "<w> 0*5", would also fit the beginning
  // of "a 5000".
  EXPECT_EQ(Describe(Answer(*engine, "a 5000").result), "8|i5000|w=a@0+1;");
  // The three leading zeros are taken by 0*, which leaves 9999 for the last intent.
  EXPECT_EQ(Describe(Answer(*engine, "a 0009999").result), "8|i9999|w=a@0+1;");
  // No rule ends in a letter, so this query is turned down by all ten thousand.
  EXPECT_EQ(Describe(Answer(*engine, "a x").result), "8|unknown|");
}

TEST(HostileConfig, TenMegabyteWord) {
  const std::string word(10 * 1024 * 1024, 'a');
  const auto engine = EngineFromJson(R"({"version": 9, "vocabMap": {"big": [")" + word +
                                     R"("], "w": ["hi"]}, "intentMap": {
      "big": {"slots": [{"tag": "big"}], "regexRules": ["<big>"]},
      "hi": {"slots": [{"tag": "w"}], "regexRules": ["<w>.*"]}}})");
  ASSERT_NE(engine, nullptr);
  // The word is plain ASCII, so its size in bytes, 10,485,760, is also its length in characters.
  EXPECT_EQ(engine->tagger->vocabMaxLength().at("big"), word.size());
  EXPECT_EQ(Describe(Answer(*engine, "hi").result), "9|hi|w=hi@0+2;");
  // A thousand letters are far short of the big word, so no big tag arises. The .* of the second
  // rule takes them up, and the slot still covers just "hi".
  EXPECT_EQ(Describe(Answer(*engine, "hi " + std::string(1000, 'a')).result), "9|hi|w=hi@0+2;");
}

// Expansion rules that each use the one before twice: what a rule's
// every match holds is kept per rule, and copied into each use of it, so
// it must not double with every level (2^40 copies at the last).
TEST(HostileConfig, ExpansionRulesThatDoubleAtEveryLevel) {
  std::string rules = R"x("r0": "(a|b)")x";
  for (int i = 1; i <= 40; ++i) {
    rules += ", \"r" + std::to_string(i) + "\": \"<r" + std::to_string(i - 1) + "> <r" +
             std::to_string(i - 1) + ">\"";
  }
  std::string err;
  const auto engine = EngineFromJson(R"({"version": 3, "expansionRules": {)" + rules +
                                         R"(}, "intentMap": {
      "short": {"templates": [{"sentences": ["<r3> go"]}]},
      "long": {"templates": [{"sentences": ["<r40> go"]}]}}})",
                                     &err);
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(err.find("left out: longer than"), std::string::npos) << err;
  EXPECT_EQ(Describe(Answer(*engine, "a b b a a a b a go").result), "3|short|");
  EXPECT_EQ(Describe(Answer(*engine, "a b b a go").result), "3|unknown|");
}

}  // namespace
}  // namespace lumen
