#include <gtest/gtest.h>

#include <string>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// Parses text and returns the configuration with what was printed.
std::pair<NluConfigPtr, std::string> Parse(const std::string& text) {
  NluConfigPtr config;
  auto out = CaptureOutput([&] { config = ParseConfigJson(text); });
  return {config, out.out};
}

TEST(ParseConfigJson, RejectsTextsThatAreNotAnObject) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"spaces", "   \n\t"},
      {"array root", "[]"},
      {"null root", "null"},
      {"string root", "\"x\""},
      {"number root", "7"},
      {"true root", "true"},
      {"two roots", "{}{}"},
      {"trailing garbage", "{} x"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"comment", "{/*c*/}"},
      {"trailing comma", "{\"version\":1,}"},
      {"NaN", "{\"version\":NaN}"},
      {"unclosed", "{\"vocabMap\":{"},
      {"vertical tab is not whitespace", "\v{}"},
  };
  for (const auto& [label, text] : cases) {
    auto [config, out] = Parse(text);
    EXPECT_EQ(config, nullptr) << label;
    EXPECT_EQ(out, "json is error.") << label;
  }
}

TEST(ParseConfigJson, EmptyObjectGivesEmptyConfigurationSilently) {
  auto [config, out] = Parse("{}");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(config->version, 0);
  EXPECT_TRUE(config->vocabMap.empty());
  EXPECT_TRUE(config->regexVocabMap.empty());
  EXPECT_TRUE(config->intentMap.empty());
  EXPECT_TRUE(config->variableEntrys.empty());
}

TEST(ParseConfigJson, VersionCountsOnlyWhenWrittenAsA64BitInteger) {
  const std::pair<std::string, int64_t> cases[] = {
      {"7", 7},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"\"7\"", 0},
      {"7.5", 0},
      {"3.0", 0},
      {"1e2", 0},
      {"true", 0},
  };
  for (const auto& [value, expected] : cases) {
    auto [config, out] = Parse("{\"version\":" + value + "}");
    ASSERT_NE(config, nullptr) << value;
    EXPECT_EQ(config->version, expected) << value;
  }
}

TEST(ParseConfigJson, OptionsAreOnOnlyWhenWrittenTrue) {
  const std::pair<std::string, MatchOptions> cases[] = {
      {"", {}},
      {R"(, "options": {})", {}},
      {R"(, "options": {"caseInsensitive": true})", {true, false, false}},
      {R"(, "options": {"trimPunctuation": true, "collapseWhitespace": true})",
       {false, true, true}},
      // Not booleans, unknown names, not an object: off, as an engine
      // without options reads them.
      {R"(, "options": {"caseInsensitive": 1, "trimPunctuation": "true"})", {}},
      {R"(, "options": {"caseinsensitive": true})", {}},
      {R"(, "options": [true])", {}},
  };
  for (const auto& [member, expected] : cases) {
    auto [config, out] = Parse("{\"version\": 1" + member + "}");
    ASSERT_NE(config, nullptr) << member;
    EXPECT_EQ(config->options, expected) << member;
    EXPECT_EQ(out, "") << member;
  }
}

TEST(ParseConfigJson, FuzzyIsOnWhenWrittenAsAnObject) {
  const struct {
    const char* member;
    uint32_t maxEdits;
    uint32_t minWordLength;
  } cases[] = {
      {"", 0, 5},
      {R"("fuzzy": {})", 1, 5},
      {R"("fuzzy": {"maxEdits": 2, "minWordLength": 7})", 2, 7},
      {R"("fuzzy": {"maxEdits": 0})", 0, 5},
      // Outside the schema's range: its nearer end.
      {R"("fuzzy": {"maxEdits": 9, "minWordLength": 0})", 2, 1},
      {R"("fuzzy": {"maxEdits": -1})", 0, 5},
      // Of another type: passed over.
      {R"("fuzzy": true)", 0, 5},
      {R"("fuzzy": {"maxEdits": "1", "minWordLength": 3.0})", 1, 5},
  };
  for (const auto& c : cases) {
    auto [config, out] = Parse(std::string(R"({"options": {)") + c.member + "}}");
    ASSERT_NE(config, nullptr) << c.member;
    EXPECT_EQ(config->options.fuzzy.maxEdits, c.maxEdits) << c.member;
    EXPECT_EQ(config->options.fuzzy.minWordLength, c.minWordLength) << c.member;
  }
}

TEST(ParseConfigJson, ReadsEverySection) {
  auto [config, out] = Parse(R"({
    "version": 4,
    "variableEntrys": [{"key": "a", "value": "x"}, {"key": "b", "value": "${a}y"}],
    "regexVocabMap": {"num": ["\\d+", "[0-9]+"]},
    "vocabMap": {"city": ["北京", "上海", "北京"], "word": ["天"]},
    "intentMap": {"weather": {"name": "查天气", "slots": [{"name": "c", "tag": "city"}],
                              "regexRules": ["<city>天气"], "blackList": ["不"]}},
    "other": [1, 2, 3]
  })");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->version, 4);
  ASSERT_EQ(config->variableEntrys.size(), 2u);
  EXPECT_EQ(config->variableEntrys[1].key, "b");
  EXPECT_EQ(config->variableEntrys[1].value, U"${a}y");
  EXPECT_EQ(config->regexVocabMap.at("num"), (std::vector<WString>{U"\\d+", U"[0-9]+"}));
  EXPECT_EQ(config->vocabMap.at("city"), (WordSet{U"上海", U"北京"}));
  const IntentConfig& intent = config->intentMap.at("weather");
  EXPECT_EQ(intent.name, "查天气");
  ASSERT_EQ(intent.slots.size(), 1u);
  EXPECT_EQ(intent.slots[0].tag, "city");
  EXPECT_EQ(intent.regexRules, std::vector<WString>{U"<city>天气"});
  EXPECT_EQ(intent.blackList, std::vector<WString>{U"不"});
}

TEST(ParseConfigJson, PassesOverElementsOfTheWrongType) {
  auto [config, out] = Parse(R"({
    "variableEntrys": [{"key": "k"}, {"key": "k", "value": 1}, 5, "s", [1],
                       {"key": "ok", "value": "v"}],
    "regexVocabMap": {"empty": [], "text": "\\d", "mixed": ["a", 1, "b"]},
    "vocabMap": {"v": "word", "w": [null, "x"]},
    "intentMap": {
      "s": "not an object",
      "a": {"name": "b", "blackList": ["p", 3, "q"], "slots": ["x", {}, {"name": 1, "tag": "t"}]},
      "n": {"regexRules": "r", "slots": {}}
    }
  })");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(out, "");
  ASSERT_EQ(config->variableEntrys.size(), 1u);
  EXPECT_EQ(config->variableEntrys[0].key, "ok");
  EXPECT_EQ(config->regexVocabMap.count("empty"), 1u);
  EXPECT_TRUE(config->regexVocabMap.at("empty").empty());
  EXPECT_EQ(config->regexVocabMap.count("text"), 0u);
  EXPECT_EQ(config->regexVocabMap.at("mixed"), (std::vector<WString>{U"a", U"b"}));
  EXPECT_EQ(config->vocabMap.count("v"), 0u);
  EXPECT_EQ(config->vocabMap.at("w"), WordSet{U"x"});
  EXPECT_EQ(config->intentMap.count("s"), 0u);
  const IntentConfig& a = config->intentMap.at("a");
  EXPECT_EQ(a.name, "b");  // the record's name, filed under its key
  EXPECT_EQ(a.blackList, (std::vector<WString>{U"p", U"q"}));
  ASSERT_EQ(a.slots.size(), 2u);  // the string is passed over
  EXPECT_EQ(a.slots[0].name, "");
  EXPECT_EQ(a.slots[0].tag, "");
  EXPECT_EQ(a.slots[1].name, "");
  EXPECT_EQ(a.slots[1].tag, "t");
  const IntentConfig& n = config->intentMap.at("n");
  EXPECT_EQ(n.name, "");
  EXPECT_TRUE(n.regexRules.empty());
  EXPECT_TRUE(n.slots.empty());
}

TEST(ParseConfigJson, RepeatedMembers) {
  auto [config, out] = Parse(R"({
    "vocabMap": {"a": ["1"], "a": ["2", "3"]},
    "vocabMap": {"z": ["ignored"]},
    "version": 1, "version": 2,
    "intentMap": {"i": {"name": "first", "slots": [{"tag": "a"}]},
                  "i": {"name": "second", "regexRules": ["r"]}}
  })");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->version, 1);  // lookups take the first member
  ASSERT_EQ(config->vocabMap.size(), 1u);
  EXPECT_EQ(config->vocabMap.at("a"), (WordSet{U"2", U"3"}));  // walks replace
  const IntentConfig& i = config->intentMap.at("i");
  EXPECT_EQ(i.name, "second");
  EXPECT_TRUE(i.slots.empty());  // replaced whole, even without slots
}

// The template members as one line: lists, rules, skip words, and each
// intent's first sentences of its groups.
std::string TemplateMembers(const NluConfig& c) {
  std::string out;
  for (const auto& [name, list] : c.lists) out += "{" + name + "}";
  for (const auto& [name, body] : c.expansionRules) out += "<" + name + ">";
  for (const WString& word : c.skipWords) out += "-" + WideToUtf8(word);
  for (const auto& [key, intent] : c.intentMap) {
    out += " " + key + ":";
    for (const TemplateGroupConfig& g : intent.templates) {
      out += "[" + (g.sentences.empty() ? std::string() : WideToUtf8(g.sentences[0])) + "]";
    }
  }
  return out;
}

// Template members are read where the walk finds them, each value on its
// own: as the walk names members (escapes decoded, the first of a repeated
// one), and a later intent of the same key replacing an earlier one whole.
TEST(ParseConfigJson, TemplateMembersAreReadWhereTheWalkFindsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("lists": {"a": {"values": ["x"]}}, "expansionRules": {"r": "y"}, "skipWords": ["p"],
          "intentMap": {"i": {"templates": [{"sentences": ["go {a}"]}, {"sentences": ["z"]}]}})",
       "{a}<r>-p i:[go {a}][z]"},
      {R"("l\u0069sts": {"a": {"wildcard": true}},
          "intentMap": {"i": {"templ\u0061tes": [{"sentences": ["go"]}]}})",
       "{a} i:[go]"},
      {R"("lists": 5, "lists": {"a": {"wildcard": true}}, "skipWords": ["", "q", 3],
          "intentMap": {"i": {"templates": {"sentences": ["no"]}}})",
       "-q i:"},
      {R"("intentMap": {"i": {"templates": [{"sentences": ["one"]}]}, "j": 1,
                        "i": {"regexRules": ["r"]},
                        "k": {"templates": [{"sentences": ["first"]}]},
                        "k": {"templates": [{"sentences": ["second"]}, 7]}})",
       " i: k:[second]"},
      {R"("x": [[[{"templates": [{"sentences": ["ignored"]}]}]]], "intentMap": {"i": {}})", " i:"},
  };
  for (const auto& [members, expected] : cases) {
    auto [config, out] = Parse("{" + members + "}");
    ASSERT_NE(config, nullptr) << members;
    EXPECT_EQ(TemplateMembers(*config), expected) << members;
  }
}

TEST(ParseConfigJson, ValuesTakeStringsOnly) {
  const std::pair<std::string, ValueMap> cases[] = {
      {"", {}},
      {R"(, "values": {})", {}},
      {R"(, "values": {"area": {"lounge": "living room", "sitting room": "living room"}})",
       {{"area", {{U"lounge", "living room"}, {U"sitting room", "living room"}}}}},
      {R"(, "values": {"城市": {"京": "北京"}, "empty": {}})",
       {{"城市", {{U"京", "北京"}}}, {"empty", {}}}},
      // Not an object, not a string: passed over, the rest kept.
      {R"(, "values": {"a": ["x"], "b": "x", "c": {"n": 1, "o": {}, "s": "v", "z": null}})",
       {{"c", {{U"s", "v"}}}}},
      {R"(, "values": ["area"])", {}},
      // A later member replaces an earlier one, vocabulary and word alike.
      {R"(, "values": {"a": {"x": "1"}, "a": {"y": "2", "y": "3"}})", {{"a", {{U"y", "3"}}}}},
  };
  for (const auto& [member, expected] : cases) {
    auto [config, out] = Parse("{\"version\": 1" + member + "}");
    ASSERT_NE(config, nullptr) << member;
    EXPECT_EQ(config->values, expected) << member;
    EXPECT_EQ(out, "") << member;
  }
}

TEST(ParseConfigJson, ValueKindsTakeTheKindNamesOnly) {
  const std::pair<std::string, ValueKindMap> cases[] = {
      {"", {}},
      {R"(, "valueKinds": {"amount": "number", "share": "percent", "timer": "duration"})",
       {{"amount", ValueKind::kNumber},
        {"share", ValueKind::kPercent},
        {"timer", ValueKind::kDuration}}},
      {R"(, "valueKinds": {"day": "date", "at": "time", "when": "datetime"})",
       {{"day", ValueKind::kDate}, {"at", ValueKind::kTime}, {"when", ValueKind::kDateTime}}},
      // Unknown kinds (names are exact), other types, not an object.
      {R"(, "valueKinds": {"a": "Number", "b": "Date", "c": 1, "d": ["number"], "e": "number"})",
       {{"e", ValueKind::kNumber}}},
      {R"(, "valueKinds": "number")", {}},
      {R"(, "valueKinds": {"a": "number", "a": "percent"})", {{"a", ValueKind::kPercent}}},
  };
  for (const auto& [member, expected] : cases) {
    auto [config, out] = Parse("{\"version\": 1" + member + "}");
    ASSERT_NE(config, nullptr) << member;
    EXPECT_EQ(config->valueKinds, expected) << member;
    EXPECT_EQ(out, "") << member;
    // "builtins" has the same form and is read the same way.
    std::string builtins = member;
    if (const size_t at = builtins.find("valueKinds"); at != std::string::npos) {
      builtins.replace(at, 10, "builtins");
    }
    auto [withBuiltins, quiet] = Parse("{\"version\": 1" + builtins + "}");
    ASSERT_NE(withBuiltins, nullptr) << builtins;
    EXPECT_EQ(withBuiltins->builtins, expected) << builtins;
    EXPECT_TRUE(withBuiltins->valueKinds.empty()) << builtins;
  }
}

TEST(ParseConfigJson, CutsEveryStringAtItsFirstZeroCharacter) {
  auto [config, out] = Parse(
      R"({"vocabMap": {"ci\u0000ty": ["北\u0000京"]}, "intentMap": {"k\u0000x": {"name": "n\u0000m"}}})");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->vocabMap.at("ci"), WordSet{U"北"});
  EXPECT_EQ(config->intentMap.at("k").name, "n");
}

TEST(ParseConfigJson, MatchesMemberNamesWholeZeroCharactersIncluded) {
  auto [config, out] = Parse(
      R"({"version\u0000": 3, "vocabMap\u0000x": {"a": ["b"]}, "options": {"caseInsensitive\u0000": true}})");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->version, 0);
  EXPECT_TRUE(config->vocabMap.empty());
  EXPECT_FALSE(config->options.caseInsensitive);
}

TEST(ParseConfigJson, TextEndsAtTheFirstZeroByte) {
  auto [config, out] = Parse(std::string("{\"version\":5}\0garbage", 22));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->version, 5);
}

TEST(ParseConfigJson, InvalidUtf8InAWideFieldOrAConvertedNameMakesTheWholeTextUnusable) {
  const std::pair<const char*, std::string> cases[] = {
      {"a word", "{\"vocabMap\":{\"city\":[\"\xFF\"]}}"},
      {"a variable value", "{\"variableEntrys\":[{\"key\":\"a\",\"value\":\"\xC3\"}]}"},
      {"a rule", "{\"intentMap\":{\"i\":{\"regexRules\":[\"\x80\"]}}}"},
      // Names that become wide text ("<name>" in a tagged query) or reach
      // the host (the intent, the slot keys) are judged the same way, by
      // the same conversion: a cut-off sequence, a stray continuation byte,
      // a value above U+10FFFF.
      {"a vocabulary name", "{\"vocabMap\":{\"\xFF\":[\"ok\"]}}"},
      {"a regular-expression vocabulary name", "{\"regexVocabMap\":{\"n\xE6\x98\":[\"a\"]}}"},
      {"an intent key", "{\"intentMap\":{\"\x80i\":{}}}"},
      {"a slot tag", "{\"intentMap\":{\"i\":{\"slots\":[{\"tag\":\"\xF4\x90\x80\x80\"}]}}}"},
      // The words, values and names of "values" and "valueKinds" likewise.
      {"a value's word", "{\"values\":{\"a\":{\"\xFF\":\"v\"}}}"},
      {"a value", "{\"values\":{\"a\":{\"w\":\"\xC3\"}}}"},
      {"a value's vocabulary", "{\"values\":{\"\x80\":{}}}"},
      {"a kind's vocabulary", "{\"valueKinds\":{\"\xFF\":\"number\"}}"},
      // Overlong forms and encoded surrogates are not UTF-8.
      {"an overlong vocabulary name", "{\"vocabMap\":{\"\xC0\xAF\":[\"ok\"]}}"},
      {"an encoded surrogate in a word", "{\"vocabMap\":{\"v\":[\"\xED\xA0\x80\"]}}"},
  };
  for (const auto& [label, text] : cases) {
    auto [config, out] = Parse(text);
    EXPECT_EQ(config, nullptr) << label;
    EXPECT_EQ(out, "json is error.") << label;
    EXPECT_FALSE(ReadsAsConfig(text)) << label;
  }
  // The names the engine neither converts nor emits keep their bytes
  // unchecked, and so does the name of a member that makes no entry.
  const std::string text =
      "{\"variableEntrys\":[{\"key\":\"\xFF\",\"value\":\"v\"}],"
      "\"vocabMap\":{\"/\":[\"ok\"],\"\xFE\":7},"
      "\"intentMap\":{\"i\":{\"name\":\"\xFF\",\"slots\":[{\"name\":\"\xFF\","
      "\"tag\":\"t\"}]}}}";
  auto [config, out] = Parse(text);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ReadsAsConfig(text));
  EXPECT_EQ(config->variableEntrys.at(0).key, "\xFF");
  EXPECT_EQ(config->vocabMap.count("/"), 1u);
  EXPECT_EQ(config->intentMap.at("i").name, "\xFF");
  EXPECT_EQ(config->intentMap.at("i").slots.at(0).name, "\xFF");
}

// The judge of a download says what ParseConfigJson would, and prints
// nothing: the update writes its own line.
TEST(ReadsAsConfig, AgreesWithTheReaderAndPrintsNothing) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> cases[] = {
      {"{}", true},     {R"({"version": 3, "vocabMap": {"w": ["hi"]}})", true},
      {"", false},      {"<html>", false},
      {"\0{}"s, false}, {"{}\0garbage"s, true},
  };
  for (const auto& [text, reads] : cases) {
    bool result = !reads;
    auto out = CaptureOutput([&] { result = ReadsAsConfig(text); });
    EXPECT_EQ(result, reads) << text;
    EXPECT_EQ(out.out + out.err, "") << text;
    EXPECT_EQ(Parse(text).first != nullptr, reads) << text;
  }
}

TEST(ParseConfigJson, DeepNestingNeverExhaustsTheStack) {
  constexpr size_t kDepth = 1'000'000;
  {
    auto [config, out] = Parse(std::string(kDepth, '['));
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(out, "json is error.");
  }
  {
    auto [config, out] = Parse(std::string(kDepth, '[') + std::string(kDepth, ']'));
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(out, "json is error.");
  }
  {
    auto [config, out] = Parse("{\"version\":9,\"ignored\":" + std::string(kDepth, '[') +
                               std::string(kDepth, ']') + "}");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->version, 9);
  }
}

}  // namespace
}  // namespace lumen
