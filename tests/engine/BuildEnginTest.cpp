#include <gtest/gtest.h>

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

TEST(BuildEngin, EqualWideFormsBecomeOneWord) {
  NluBuildConfig record;
  record.vocabMap["v"] = {"/", "\xC0\xAF", "\xE0\x80\xAF"};  // shortest and two overlong forms
  record.intentMap["i"] = BuildIntentConfig{"", {{"s", "v"}}, {"<v>"}, {}};
  CaptureOutput([&] { BuildEngin(record); });
  NluResult r = Ask("/");
  EXPECT_EQ(r.intent, "i");
  EXPECT_EQ(r.slots.size(), 1u);  // one word: one tag, one combination
  EXPECT_EQ(CurrentEngine()->tagger->vocabMaxLength().at("v"), 1u);
  InstallEngine(nullptr);
}

TEST(BuildEngin, InvalidUtf8InstallsNothing) {
  CaptureOutput([&] { BuildEngin(MusicRecord()); });
  const EnginePtr before = CurrentEngine();
  for (int field = 0; field < 4; ++field) {
    NluBuildConfig bad = MusicRecord();
    switch (field) {
      case 0: bad.variableEntrys.push_back({"k", "\xFF"}); break;
      case 1: bad.vocabMap["song"].insert("\xC3"); break;
      case 2: bad.regexVocabMap["r"] = {"ok", "\x80"}; break;
      case 3: bad.intentMap["play"].blackList.push_back("\xF4\x90\x80\x80"); break;
    }
    auto out = CaptureOutput([&] { BuildEngin(bad); });
    EXPECT_EQ(CurrentEngine(), before) << field;
    EXPECT_EQ(out.err, "BuildEngin: no engine installed: bad conversion\n") << field;
    // A regular-expression vocabulary's name is printed before its
    // patterns are converted, and stays printed.
    if (field == 2) {
      EXPECT_EQ(out.out, "r\n");
    }
  }
  EXPECT_EQ(Ask("play yesterday by the beatles").intent, "play");
  InstallEngine(nullptr);
}

TEST(BuildEngin, NamesAndKeysAreCopiedNotConverted) {
  // Only words, patterns, rules, black lists and variable values are
  // converted; an intent's and a slot's names are carried, never read.
  NluBuildConfig record = MusicRecord();
  record.intentMap["play"].name = "\xFF";
  record.intentMap["play"].slots[0].first = "\xC3";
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
