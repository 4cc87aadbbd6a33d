/*
 * Drives small engines, built from inline JSON, through tagging, parsing and the conversion to the
 * host's record. Some tests call the engine or the pipeline function directly and hand the engine
 * in. Others go through the exports, which work on the one engine installed for the process, so
 * those tests install theirs first and remove it at the end. Two outcomes are kept apart
 * throughout: a failed query gives an empty record with version 0, while a query that no rule
 * matches gives the intent "unknown" with the engine's version.
 */
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// Builds an engine without installing it, so the tests can alter or compare it freely. The capture
// keeps the build's messages out of the output that the tests compare.
std::shared_ptr<NluEngine> EngineFrom(const std::string& json) {
  NluConfigPtr config = ParseConfigJson(json);
  EXPECT_NE(config, nullptr);
  std::shared_ptr<NluEngine> engine;
  CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
  return engine;
}

void ExpectEmpty(const NluResult& r) {
  EXPECT_EQ(r.version, 0);
  EXPECT_EQ(r.intent, "");
  EXPECT_EQ(r.query, "");
  EXPECT_TRUE(r.slots.empty());
}

// A null engine is an accepted argument: the result line is still printed, with nothing after the
// colon.
TEST(Pipeline, NoEngineGivesTheEmptyResult) {
  NluResult r;
  auto out = CaptureOutput([&] { r = ProcessQueryWith(nullptr, "play"); });
  ExpectEmpty(r);
  EXPECT_EQ(out.out, "result :\n");
}

TEST(Pipeline, MissingStagesGiveTheEmptyResult) {
  auto engine = EngineFrom(R"({"version": 5})");
  // With the tagger in place and the parser gone, Process reports code 2. Once the tagger is gone
  // as well the code is 1, so the tagger is checked first.
  engine->parser.reset();
  int32_t code = 0;
  EXPECT_EQ(engine->Process("x", code).intent, "");
  EXPECT_EQ(code, 2);
  engine->tagger.reset();
  // Cleared so that the 1 expected below can't be left over from the call before.
  code = 0;
  (void)engine->Process("x", code);
  EXPECT_EQ(code, 1);
}

TEST(Pipeline, UnmatchedQueryIsUnknownWithTheVersion) {
  auto engine = EngineFrom(R"({"version": 12})");
  NluResult r;
  auto out = CaptureOutput([&] { r = ProcessQueryWith(engine.get(), "北京天气"); });
  EXPECT_EQ(out.out, "result :unknown\n");
  EXPECT_EQ(r.version, 12);
  EXPECT_EQ(r.intent, "unknown");
  EXPECT_EQ(r.query, "北京天气");
  EXPECT_TRUE(r.slots.empty());
}

TEST(Pipeline, QueryEndsAtItsFirstZeroByte) {
  auto engine = EngineFrom(R"({"version": 1})");
  NluResult r;
  // The explicit length of 5 carries the zero byte and "cd" into the string. Built from the
  // literal alone, the string would already end at "ab" and the test would prove nothing.
  CaptureOutput([&] { r = ProcessQueryWith(engine.get(), std::string("ab\0cd", 5)); });
  EXPECT_EQ(r.query, "ab");
}

TEST(Pipeline, InvalidUtf8FailsInTheTagger) {
  auto engine = EngineFrom(R"({"version": 1})");
  NluResult r;
  // The byte FF occurs nowhere in valid UTF-8, so decoding fails after the "a". The failure goes
  // to standard error, and the result line is still printed.
  auto out = CaptureOutput([&] { r = ProcessQueryWith(engine.get(), "a\xFF"); });
  ExpectEmpty(r);
  EXPECT_EQ(out.out, "result :\n");
  EXPECT_EQ(out.err, "tagger process exception!\n");
}

TEST(Pipeline, AnswerConversionCountsCodePoints) {
  IntentResult answer;
  answer.version = 3;
  answer.intent = "weather";
  // The emoji is one code point but four UTF-8 bytes and two UTF-16 units. 北京 therefore starts at
  // 3 in code points, against 10 in bytes and 4 in UTF-16 units.
  answer.query = U"\U0001F600明天北京天气";
  answer.slots.push_back(Tag{"city", U"北京", 3, 2});
  answer.slots.push_back(Tag{"odd", U"", 0xFFFFFFFFu, -1});
  NluResult r = ToNluResult(answer);
  EXPECT_EQ(r.query, "\xF0\x9F\x98\x80明天北京天气");
  ASSERT_EQ(r.slots.size(), 2u);
  EXPECT_EQ(r.slots[0].key, "city");
  EXPECT_EQ(r.slots[0].value, "北京");
  EXPECT_EQ(r.slots[0].start, 3);
  EXPECT_EQ(r.slots[0].length, 2);
  EXPECT_EQ(r.slots[1].start, 0xFFFFFFFFll);  // widened without sign extension
  EXPECT_EQ(r.slots[1].length, -1);           // widened with it
}

// The same record is passed twice: first with stale fields that an unmatched query must replace,
// then with an answer that a failing query must clear.
TEST(ProcessExport, HostRecordKeepsOnlyTheNewAnswer) {
  InstallEngine(EngineFrom(R"({"version": 8})"));
  NluResult r;
  r.version = 99;
  r.intent = "old";
  r.query = "old query";
  r.slots.push_back(NluSlot{"k", "v", 1, 2});
  CaptureOutput([&] { Process("hello", r); });
  EXPECT_EQ(r.version, 8);
  EXPECT_EQ(r.intent, "unknown");
  EXPECT_EQ(r.query, "hello");
  EXPECT_TRUE(r.slots.empty());
  // C3 opens a two-byte UTF-8 sequence that never gets its second byte, so the query can't be
  // decoded.
  CaptureOutput([&] { Process("\xC3", r); });
  ExpectEmpty(r);
  InstallEngine(nullptr);
}

TEST(InitEnginExport, BadSourcesLeaveTheInstalledEngine) {
  auto before = EngineFrom(R"({"version": 77})");
  InstallEngine(before);
  const std::string data = LUMEN_TEST_DATA_DIR;
  // Comparing the pointers shows that the very same engine stays installed, not an equal one built
  // anew.
  for (const std::string& path : {data + "/does-not-exist.json", data + "/empty.json"}) {
    CaptureOutput([&] { InitEngin(path); });
    EXPECT_EQ(CurrentEngine(), before) << path;
  }
  // A version of -1 is an ordinary value here, not a sign of failure: the file loads and its
  // engine replaces the one before.
  auto out = CaptureOutput([&] { InitEngin(data + "/version_minus_one.json"); });
  ASSERT_NE(CurrentEngine(), before);
  EXPECT_EQ(CurrentEngine()->version, -1);
  EXPECT_NE(out.out.find("use local config. version=-1NluEngine: start tagger init\n"),
            std::string::npos)
      << out.out;
  InstallEngine(nullptr);
}

// A rule spells two placeholders and only one tag is found: the rule is
// left out without a look at the tagged query, unless the query itself
// spells the other placeholder, which the rule then matches as any text.
TEST(Pipeline, PlaceholderTheQuerySpellsMatchesAsText) {
  auto engine = EngineFrom(R"({"version": 1,
    "vocabMap": {"song": ["yesterday"], "artist": ["adele"]},
    "intentMap": {"play": {"slots": [{"name": "song", "tag": "song"},
                                     {"name": "artist", "tag": "artist"}],
                           "regexRules": ["(play|put on) <song> by <artist>"]}}})");
  struct Case {
    const char* query;
    const char* intent;
  };
  // In the first case both words are tagged. In the second, artist has no tag, but the query
  // spells <artist> itself and the rule matches that text. "someone" is neither in the vocabulary
  // nor a placeholder, so the rule is left out. The last case repeats the second with song.
  for (const Case& c :
       {Case{"play yesterday by adele", "play"}, Case{"play yesterday by <artist>", "play"},
        Case{"play yesterday by someone", "unknown"}, Case{"put on <song> by adele", "play"}}) {
    int32_t code = 0;
    EXPECT_EQ(engine->Process(c.query, code).intent, c.intent) << c.query;
    // Finding no intent is not an error: the "unknown" case leaves the code at 0 as well.
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace lumen
