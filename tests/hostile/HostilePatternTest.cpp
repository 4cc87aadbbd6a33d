// Patterns and rules no configuration should hold. A catastrophic pattern
// or rule stops at the regex layer's limits and fails its stage (the empty
// result), and the same engine goes on answering other queries; a pattern
// the layer rejects is left out when the engine is built; a rule it rejects
// fails each query that reaches it. Nothing recurses with the nesting of a
// pattern, so deep nesting is rejected, not a stack overflow.
#include <gtest/gtest.h>

#include <string>

#include "hostile/HostileSupport.h"

namespace lumen {
namespace {

using testing::Answer;
using testing::Describe;
using testing::EngineFromJson;
using testing::IsEmptyResult;

constexpr size_t kLong = 100'000;

std::string Nested(size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }

std::string JsonList(std::initializer_list<std::string> items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ", ";
    out += "\"" + item + "\"";
  }
  return out + "]";
}

struct Case {
  const char* what;
  std::string query;
  std::string expected;  // Describe() of the answer; empty for the empty result
  std::string err;       // what the stages print on standard error
};

void Check(const NluEngine& engine, const Case& c) {
  const auto a = Answer(engine, c.query);
  if (c.expected.empty()) {
    EXPECT_TRUE(IsEmptyResult(a.result)) << c.what << ": " << Describe(a.result);
  } else {
    EXPECT_EQ(Describe(a.result), c.expected) << c.what;
  }
  EXPECT_EQ(a.err, c.err) << c.what;
}

constexpr char kTaggerFailed[] = "tagger process exception!\n";
constexpr char kParserFailed[] = "regex parser process exception!\n";

TEST(HostilePattern, CatastrophicVocabularyPatternsFailTheTagger) {
  const auto engine = EngineFromJson(R"({"version": 2,
    "vocabMap": {"w": ["go"]},
    "regexVocabMap": {"run": ["^(a+)+$", "^(\\w+\\s?)+$"]},
    "intentMap": {"go": {"slots": [{"tag": "w"}], "regexRules": ["<w>.*"]},
                  "run": {"slots": [{"tag": "run"}], "regexRules": ["<run>"]}}})");
  ASSERT_NE(engine, nullptr);
  const Case cases[] = {
      {"nested repeats on 40 letters", std::string(40, 'a') + "!", "", kTaggerFailed},
      {"nested repeats on 100,000 letters", std::string(kLong, 'a') + "!", "", kTaggerFailed},
      {"words and blanks", "go go go go go go go go go go go go go go go go go go go!", "",
       kTaggerFailed},
      // The same engine answers the next query as ever.
      {"a plain query afterwards", "go!", "2|go|w=go@0+2;", ""},
      {"a match of the pattern", "aaaa", "2|run|run=aaaa@0+4;", ""},
  };
  for (const Case& c : cases) Check(*engine, c);
}

TEST(HostilePattern, CatastrophicRulesFailTheParser) {
  const auto engine = EngineFromJson(R"({"version": 2,
    "vocabMap": {"x": ["x"], "y": ["y"]},
    "intentMap": {"slow": {"slots": [{"tag": "x"}], "regexRules": ["<x> (a|a)*", "<x> ((a*)*b)*c"]},
                  "other": {"slots": [{"tag": "y"}], "regexRules": ["<y>.*"]}}})");
  ASSERT_NE(engine, nullptr);
  const Case cases[] = {
      {"alternatives of one letter", "x " + std::string(40, 'a') + "!", "", kParserFailed},
      {"on 100,000 letters", "x " + std::string(kLong, 'a') + "!", "", kParserFailed},
      {"the rule matching", "x aaaa", "2|slow|x=x@0+1;", ""},
      {"a query the rule never sees", "y " + std::string(40, 'a') + "!", "2|other|y=y@0+1;", ""},
  };
  for (const Case& c : cases) Check(*engine, c);
}

TEST(HostilePattern, RejectedVocabularyPatternsAreLeftOut) {
  std::string err;
  const std::string badPatterns =
      JsonList({"(", "[z-a]", "a{2,1}", "a{99999999}", Nested(100'000)});
  const auto engine = EngineFromJson(R"({"version": 3,
    "regexVocabMap": {"bad": )" + badPatterns +
                                         R"(, "num": ["[0-9]+"]},
    "intentMap": {"n": {"slots": [{"tag": "num"}, {"tag": "bad"}], "regexRules": ["<num>"]}}})",
                                     &err);
  ASSERT_NE(engine, nullptr);
  // One line per pattern left out, naming its vocabulary.
  size_t lines = 0;
  for (size_t at = err.find("\"bad\""); at != std::string::npos; at = err.find("\"bad\"", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 5u) << err.substr(0, 2000);
  const auto& compiled = engine->tagger->compiledRegexVocab();
  ASSERT_EQ(compiled.count("bad"), 1u);
  EXPECT_TRUE(compiled.at("bad").empty());
  EXPECT_EQ(compiled.at("num").size(), 1u);
  Check(*engine, {"the good pattern still tags", "12", "3|n|num=12@0+2;", ""});
  Check(*engine, {"nothing from the bad ones", "a(", "3|unknown|", ""});
}

TEST(HostilePattern, RejectedRulesFailTheQueriesThatReachThem) {
  const std::string deepRules = JsonList({Nested(100'000)});
  const auto engine = EngineFromJson(R"({"version": 4,
    "vocabMap": {"x": ["x"], "y": ["y"], "z": ["z"]},
    "intentMap": {
      "bracket": {"slots": [{"tag": "x"}], "regexRules": ["["]},
      "nested": {"slots": [{"tag": "z"}], "regexRules": )" +
                                     deepRules + R"(},
      "good": {"slots": [{"tag": "y"}], "regexRules": ["<y>"]}}})");
  ASSERT_NE(engine, nullptr);
  const Case cases[] = {
      {"a bracket never closed", "x", "", kParserFailed},
      {"100,000 nested groups", "z", "", kParserFailed},
      {"a rule the query never reaches", "y", "4|good|y=y@0+1;", ""},
      {"the bad rule again", "x", "", kParserFailed},
  };
  for (const Case& c : cases) Check(*engine, c);
}

}  // namespace
}  // namespace lumen
