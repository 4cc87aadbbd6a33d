#include <gtest/gtest.h>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "parser/RegexParser.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

IntentMap Intents(const std::string& json) {
  NluConfigPtr config = ParseConfigJson(R"({"intentMap":)" + json + "}");
  EXPECT_NE(config, nullptr);
  return config ? config->intentMap : IntentMap();
}

// Each candidate as "intent:slot,slot".
std::vector<std::string> Spell(const std::vector<IntentResult>& candidates) {
  std::vector<std::string> out;
  for (const IntentResult& c : candidates) {
    std::string s = c.intent + ":";
    for (size_t i = 0; i < c.slots.size(); ++i) s += (i ? "," : "") + c.slots[i].name;
    out.push_back(s);
  }
  return out;
}

struct ParseCase {
  const char* label;
  std::string intents;
  std::string query;
  std::vector<Tag> tags;
  std::vector<std::string> expected;
};

const Tag kSong{"song", U"yesterday", 5, 9};
const Tag kArtist{"artist", U"the beatles", 18, 11};
const char* kPlay = "play yesterday by the beatles";

TEST(RegexParserProcess, Candidates) {
  const ParseCase cases[] = {
      {"no tags, no candidates",
       R"({"i": {"slots": [{"tag": "x"}], "regexRules": [".*"]}})",
       "anything",
       {},
       {}},
      {"both tags fit one intent; the narrower intent takes the song alone",
       R"({"both": {"slots": [{"tag": "song"}, {"tag": "artist"}],
                    "regexRules": ["play <song> by <artist>"]},
           "songOnly": {"slots": [{"tag": "song"}], "regexRules": ["play <song> by the beatles"]}})",
       kPlay,
       {kArtist, kSong},
       {"songOnly:song", "both:song,artist"}},
      {"literal rules alone: the tagged queries they spell, of the same length as others",
       R"({"a": {"slots": [{"tag": "song"}, {"tag": "artist"}],
                 "regexRules": ["play <song> by <artist>", "play <song> at <artist>"]},
           "b": {"slots": [{"tag": "song"}], "regexRules": ["play <song> by the beatlez"]},
           "c": {"slots": [{"tag": "song"}], "regexRules": ["play <song> by the beatles"]}})",
       kPlay,
       {kArtist, kSong},
       {"c:song", "a:song,artist"}},
      {"an intent without slots never matches",
       R"({"none": {"regexRules": [".*"]}})",
       kPlay,
       {kSong},
       {}},
      {"one intent, two combinations, in set order (a prefix first)",
       R"({"i": {"slots": [{"tag": "song"}, {"tag": "artist"}], "regexRules": [".*<song>.*"]}})",
       kPlay,
       {kSong, kArtist},
       {"i:song", "i:song,artist"}},
      {"the key, not the record's name",
       R"({"key": {"name": "other", "slots": [{"tag": "song"}], "regexRules": ["play <song>.*"]}})",
       kPlay,
       {kSong},
       {"key:song"}},
      {"whole-text match, case-sensitive, alternation",
       R"({"a": {"slots": [{"tag": "song"}], "regexRules": ["play <song>"]},
           "b": {"slots": [{"tag": "song"}], "regexRules": ["Play <song>.*"]},
           "c": {"slots": [{"tag": "song"}], "regexRules": ["(play|start) <song>.*"]}})",
       kPlay,
       {kSong},
       {"c:song"}},
      {"the black list is never consulted",
       R"({"i": {"slots": [{"tag": "song"}], "regexRules": ["play.*"], "blackList": [".*"]}})",
       kPlay,
       {kSong},
       {"i:song"}},
      {"two tags of one name fit one slot",
       R"({"i": {"slots": [{"name": "colour", "tag": "w"}], "regexRules": ["<w> and <w>"]}})",
       "red and blue",
       {{"w", U"red", 0, 3}, {"w", U"blue", 8, 4}},
       {"i:w,w"}},
      {"a variable reference in a rule stays as written",
       R"({"i": {"slots": [{"tag": "song"}], "regexRules": ["play <song> by \\$\\{x}"]}})",
       "play yesterday by ${x}",
       {kSong},
       {"i:song"}},
  };
  for (const auto& c : cases) {
    RegexParser parser;
    parser.Init(Intents(c.intents));
    IntentResult tagged;
    tagged.slots = c.tags;
    int32_t code = 7;  // success leaves the caller's code as it was
    auto candidates = parser.Process(c.query.c_str(), tagged, code);
    EXPECT_EQ(code, 7) << c.label;
    EXPECT_EQ(Spell(candidates), c.expected) << c.label;
    for (const IntentResult& candidate : candidates) {
      EXPECT_EQ(candidate.query, Utf8ToWide(c.query));
      EXPECT_EQ(candidate.version, 0);
    }
  }
}

TEST(RegexParserProcess, FirstMatchingRuleEndsTheIntentsRules) {
  RegexParser parser;
  parser.Init(Intents(R"({"i": {"slots": [{"tag": "song"}],
                               "regexRules": ["nope", "play <song>.*", "["]}})"));
  IntentResult tagged;
  tagged.slots = {kSong};
  int32_t code = 0;
  auto out = CaptureOutput([&] { EXPECT_EQ(parser.Process(kPlay, tagged, code).size(), 1u); });
  EXPECT_EQ(code, 0);  // the bad third rule was never reached
  EXPECT_EQ(out.err, "");
}

TEST(RegexParserProcess, BadRuleFailsEveryQueryThatReachesIt) {
  RegexParser parser;
  parser.Init(Intents(R"({"a": {"slots": [{"tag": "song"}], "regexRules": ["play <song>.*"]},
                          "b": {"slots": [{"tag": "artist"}], "regexRules": ["(play"]}})"));
  for (int round = 0; round < 3; ++round) {
    IntentResult tagged;
    tagged.slots = {kSong, kArtist};
    int32_t code = 0;
    std::vector<IntentResult> candidates;
    auto out = CaptureOutput([&] { candidates = parser.Process(kPlay, tagged, code); });
    EXPECT_EQ(code, -2);
    EXPECT_TRUE(candidates.empty());  // candidates found before the failure are dropped
    EXPECT_EQ(out.err, "regex parser process exception!\n");

    tagged.slots = {kSong};  // never reaches intent b
    code = 0;
    EXPECT_EQ(parser.Process(kPlay, tagged, code).size(), 1u);
    EXPECT_EQ(code, 0);
  }
}

TEST(RegexParserProcess, TagOutsideTheQueryFailsTheQuery) {
  // A rule that compiles, and a literal one: the tagged query of a literal
  // intent is not written when its hash rules it out, and still fails.
  for (const char* rule : {".*", "play <song>"}) {
    SCOPED_TRACE(rule);
    RegexParser parser;
    parser.Init(Intents(std::string(R"({"i": {"slots": [{"tag": "song"}], "regexRules": [")") +
                        rule + R"("]}})"));
    IntentResult tagged;
    tagged.slots = {Tag{"song", U"x", 40, 3}};
    int32_t code = 0;
    auto out = CaptureOutput([&] { EXPECT_TRUE(parser.Process("short", tagged, code).empty()); });
    EXPECT_EQ(code, -2);
    EXPECT_EQ(out.err, "regex parser process exception!\n");
  }
}

}  // namespace
}  // namespace lumen
