#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

NluResult Ask(const std::string& query) {
  NluResult r;
  CaptureOutput([&] { Process(query, r); });
  return r;
}

NluBuildConfig MusicRecord() {
  NluBuildConfig record;
  record.vocabMap["song"] = {"yesterday"};
  record.vocabMap["artist"] = {"the beatles"};
  record.intentMap["play"] = BuildIntentConfig{
      "play music", {{"song", "song"}, {"artist", "artist"}}, {"play <song> by <artist>"}, {}};
  return record;
}

TEST(BuildEngin, AnswersWithVersionZero) {
  CaptureOutput([&] { BuildEngin(MusicRecord()); });
  NluResult r = Ask("play yesterday by the beatles");
  EXPECT_EQ(r.intent, "play");
  EXPECT_EQ(r.version, 0);
  ASSERT_EQ(r.slots.size(), 2u);
  EXPECT_EQ(r.slots[0].key, "song");
  EXPECT_EQ(r.slots[0].start, 5);
  EXPECT_EQ(r.slots[1].value, "the beatles");
  InstallEngine(nullptr);
}

TEST(BuildEngin, PrintsRegexVocabularyNamesInKeyOrderThenTheInitLines) {
  NluBuildConfig record;
  record.regexVocabMap["b"] = {"x"};
  record.regexVocabMap["a"] = {"y"};
  auto out = CaptureOutput([&] { BuildEngin(record); });
  EXPECT_TRUE(out.out.starts_with("a\nb\nNluEngine: start tagger init\n")) << out.out;
  EXPECT_TRUE(out.out.ends_with("NluEngine: start parser init\nsizeof wchar_t:4\n")) << out.out;
  InstallEngine(nullptr);
}

struct BadRecordCase {
  const char* label;
  std::function<void(NluBuildConfig&)> spoil;
  std::string printed;  // on standard output before the failure
};

TEST(BuildEngin, InvalidUtf8InstallsNothing) {
  CaptureOutput([&] { BuildEngin(MusicRecord()); });
  const EnginePtr before = CurrentEngine();
  const BadRecordCase cases[] = {
      {"a variable value",
       [](NluBuildConfig& r) {
         r.variableEntrys.push_back({"k", "\xFF"});
       },
       ""},
      {"a word", [](NluBuildConfig& r) { r.vocabMap["song"].insert("\xC3"); }, ""},
      // Overlong forms and encoded surrogates are not UTF-8 either.
      {"an overlong word", [](NluBuildConfig& r) { r.vocabMap["song"].insert("\xC0\xAF"); }, ""},
      {"a surrogate word", [](NluBuildConfig& r) { r.vocabMap["song"].insert("\xED\xA0\x80"); },
       ""},
      // A regular-expression vocabulary's name is printed before its
      // patterns are converted, and stays printed.
      {"a pattern",
       [](NluBuildConfig& r) {
         r.regexVocabMap["r"] = {"ok", "\x80"};
       },
       "r\n"},
      {"a black-list entry",
       [](NluBuildConfig& r) { r.intentMap["play"].blackList.push_back("\xF4\x90\x80\x80"); }, ""},
      // The names that become wide text or reach the host count the same:
      // an engine with them would fail every query that tags them.
      {"a vocabulary name", [](NluBuildConfig& r) { r.vocabMap["\xFF"] = {"x"}; }, ""},
      {"a regular-expression vocabulary name, never printed",
       [](NluBuildConfig& r) { r.regexVocabMap["n\xE6\x98"] = {"x"}; }, ""},
      {"an intent key",
       [](NluBuildConfig& r) {
         r.intentMap["\x80"] = BuildIntentConfig{"", {}, {"x"}, {}};
       },
       ""},
      {"a slot tag", [](NluBuildConfig& r) { r.intentMap["play"].slots[1].second = "artist\xC3"; },
       ""},
  };
  for (const BadRecordCase& c : cases) {
    NluBuildConfig bad = MusicRecord();
    c.spoil(bad);
    auto out = CaptureOutput([&] { BuildEngin(bad); });
    EXPECT_EQ(CurrentEngine(), before) << c.label;
    EXPECT_EQ(out.err, "BuildEngin: no engine installed: bad conversion\n") << c.label;
    EXPECT_EQ(out.out, c.printed) << c.label;
  }
  EXPECT_EQ(Ask("play yesterday by the beatles").intent, "play");
  InstallEngine(nullptr);
}

TEST(BuildEngin, NamesAndKeysAreCopiedNotConverted) {
  // Words, patterns, rules, black lists and variable values are converted,
  // and the names that become wide text or slot keys are judged; an
  // intent's and a slot's names and variable keys are carried, never read.
  NluBuildConfig record = MusicRecord();
  record.intentMap["play"].name = "\xFF";
  record.intentMap["play"].slots[0].first = "\xC3";
  record.variableEntrys.push_back({"\xFF", "v"});
  auto out = CaptureOutput([&] { BuildEngin(record); });
  EXPECT_EQ(out.err, "");
  NluResult r = Ask("play yesterday by the beatles");
  EXPECT_EQ(r.intent, "play");
  ASSERT_EQ(r.slots.size(), 2u);
  EXPECT_EQ(r.slots[0].value, "yesterday");
  InstallEngine(nullptr);
}

TEST(BuildEngin, EmptyRecordAnswersUnknown) {
  CaptureOutput([&] { BuildEngin(NluBuildConfig{}); });
  NluResult r = Ask("anything at all");
  EXPECT_EQ(r.intent, "unknown");
  EXPECT_EQ(r.query, "anything at all");
  InstallEngine(nullptr);
}

}  // namespace
}  // namespace lumen
