// Queries no host should send, and the answers they still get: very long
// queries are answered (or "unknown") like short ones; text that is not
// UTF-8 (overlong forms and encoded surrogates included) fails in the
// tagger with the empty result.
#include <gtest/gtest.h>

#include <string>

#include "hostile/HostileSupport.h"

namespace lumen {
namespace {

using testing::Answer;
using testing::Describe;
using testing::EngineFromJson;
using testing::IsEmptyResult;

constexpr char kConfig[] = R"({
  "version": 5,
  "vocabMap": {"action": ["play"], "song": ["yesterday"]},
  "regexVocabMap": {"num": ["[0-9]+"]},
  "intentMap": {
    "play": {"slots": [{"name": "action", "tag": "action"}, {"name": "song", "tag": "song"}],
             "regexRules": ["<action> <song>.*"]},
    "count": {"slots": [{"name": "n", "tag": "num"}], "regexRules": ["<num>( <num>)*"]}
  }
})";

constexpr char kPlayed[] = "5|play|action=play@0+4;song=yesterday@5+9;";
constexpr size_t kLong = 100'000;

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct QueryCase {
  const char* what;
  std::string query;
  std::string expected;  // Describe() of the answer, or its beginning
  // The pattern pass makes a search per tag; its time bound may end a pass
  // of tens of thousands of searches on a slow (sanitized, busy) machine,
  // which is the tagger's failure, the other specified outcome; the rule
  // tests of so many tags may run out of the same query's time after it,
  // which is the parser's.
  bool mayRunOutOfTime = false;
};

TEST(HostileQuery, LongQueriesAreAnswered) {
  const auto engine = EngineFromJson(kConfig);
  ASSERT_NE(engine, nullptr);
  const QueryCase cases[] = {
      {"an answer, then 100,000 letters", "play yesterday " + std::string(kLong, 'x'), kPlayed},
      {"50,000 numbers", Repeat("1 ", kLong / 2), "5|unknown|", true},
      {"10,000 songs", Repeat("yesterday ", kLong / 10), "5|unknown|"},
      // Every chain of songs fits the rule; the longest chain the
      // combination cap lets through covers the most and wins.
      {"songs without spaces", "play " + Repeat("yesterday", kLong / 9),
       "5|play|action=play@0+4;song=yesterday@5+9;song=yesterday@14+9;"},
      {"100,000 CJK characters", Repeat("\xE5\x8C\x97", kLong), "5|unknown|"},
      {"100,000 characters of one digit run", std::string(kLong, '7'),
       "5|count|num=7777777777777777777777777777777777777777...@0+100000;"},
  };
  for (const QueryCase& c : cases) {
    const auto a = Answer(*engine, c.query);
    if (c.mayRunOutOfTime && IsEmptyResult(a.result)) {
      EXPECT_TRUE(a.err == "tagger process exception!\n" ||
                  a.err == "regex parser process exception!\n")
          << c.what << ": " << a.err;
      continue;
    }
    EXPECT_EQ(Describe(a.result).substr(0, c.expected.size()), c.expected) << c.what;
    EXPECT_EQ(a.result.query, c.query) << c.what;
    EXPECT_EQ(a.err, "") << c.what;
  }
}

TEST(HostileQuery, TextThatIsNotUtf8FailsInTheTagger) {
  const auto engine = EngineFromJson(kConfig);
  ASSERT_NE(engine, nullptr);
  const QueryCase cases[] = {
      // each gives the empty result
      {"a stray byte", "\xFF", ""},
      {"a continuation byte first", "play \x80yesterday", ""},
      {"a cut-off sequence at the end", "play yesterday\xE4\xB8", ""},
      {"a cut-off six-byte sequence", "\xFC\x80\x80\x80\x80", ""},
      {"a value above U+10FFFF", "\xF4\x90\x80\x80", ""},
      {"a five-byte value above U+10FFFF", "\xF8\x88\x80\x80\x80", ""},
      // Overlong forms and encoded surrogates are not UTF-8 either.
      {"an overlong zero",
       std::string("ab\xC0\x80"
                   "cd",
                   6),
       ""},
      {"an overlong two-byte letter", "pl\xC1\xA1y yesterday", ""},
      {"an overlong five-byte letter", "\xF8\x80\x80\x81\xB0lay yesterday", ""},
      {"an encoded surrogate", "play yesterday \xED\xA0\x80", ""},
      {"100,000 overlong zeros", Repeat("\xC0\x80", kLong), ""},
      {"100,000 cut-off sequences", Repeat("\xE4\xB8", kLong / 2), ""},
      {"an invalid byte after 100,000 good ones", std::string(kLong, 'a') + "\xFF", ""},
  };
  for (const QueryCase& c : cases) {
    const auto a = Answer(*engine, c.query);
    EXPECT_TRUE(IsEmptyResult(a.result)) << c.what << ": " << Describe(a.result);
    EXPECT_EQ(a.err, "tagger process exception!\n") << c.what;
  }
}

TEST(HostileQuery, AZeroByteEndsTheQuery) {
  const auto engine = EngineFromJson(kConfig);
  ASSERT_NE(engine, nullptr);
  // The exports take a C string: what follows a zero byte is not read.
  const auto a = Answer(*engine, std::string("play\0\xFF", 6));
  EXPECT_EQ(Describe(a.result), "5|unknown|");
  EXPECT_EQ(a.result.query, "play");
  EXPECT_EQ(a.err, "");
}

}  // namespace
}  // namespace lumen
