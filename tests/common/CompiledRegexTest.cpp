// The regular-expression layer's own guarantees, beyond agreeing with
// std::wregex: the meaning of the constructs std gets wrong or PCRE2 gets
// wrong, the refused repeat counts, and the limits that keep a runaway
// pattern or a long subject from stalling or crashing the host.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"

namespace lumen::regex {
namespace {

// Every match of the iterated search, as "start-end " pairs.
std::string AllMatches(const CompiledRegex& re, WStringView subject) {
  std::string out;
  size_t p = 0;
  MatchSpan m;
  while (p <= subject.size() && re.Search(subject.substr(p), &m)) {
    out += std::to_string(p + m.start) + "-" + std::to_string(p + m.end) + " ";
    p += m.end == m.start ? m.end + 1 : m.end;
  }
  return out;
}

struct MeaningCase {
  const char* label;
  WString pattern;
  WString subject;
  std::string matches;
};

TEST(CompiledRegexMeaning, ConstructsMeanWhatTheDialectSays) {
  const MeaningCase cases[] = {
      {"dot excludes exactly the four line terminators", U".",
       WString(U"\n\r\u2028\u2029\u0085") + WChar(0), "4-5 5-6 "},
      {"dot takes a lone surrogate and a code point above U+FFFF as one unit", U".",
       WString(1, WChar(0xD800)) + U"\U0001F600", "0-1 1-2 "},
      {"$ only at the very end, never before a final newline", U"a$", U"a\na", "2-3 "},
      {"\\w is ASCII only (classic locale)", U"\\w+", U"café 中文 x_1", "0-3 8-11 "},
      {"\\s is ASCII only (no U+3000, U+00A0, U+0085)", U"\\s", U"\u3000\u00a0\u0085 \t",
       "3-4 4-5 "},
      {"[[:alpha:]] is ASCII only", U"[[:alpha:]]+", U"éa天b", "1-2 3-4 "},
      // PCRE2 10.42 drops every character above 255 from a class holding a
      // negated item before a POSIX class; brackets are emitted as ranges.
      {"negated item before a POSIX class keeps wide characters", U"[\\W[:alpha:]]", U"天\u0100_",
       "0-1 1-2 "},
      {"same with \\D", U"[\\D[:digit:]]", U"天", "0-1 "},
      // PCRE2 10.42 derives a wrong first code unit from X{0} holding a
      // lookahead and never matches.
      {"X{0} with a lookahead inside still matches empty", U"(?:x|(?=0)){0}", U"", "0-0 "},
      {"X{0} with a lookahead before a literal", U"(|(?=0)){0}a", U"ba", "1-2 "},
      // PCRE2 10.42 counts the first unit of a leading lookahead as consumed
      // and demands a second one.
      {"a leading lookahead's unit is not consumed", U"(?=a)b*a", U"a", "0-1 "},
      {"same in Chinese", U"(?=天)1*天", U"天气", "0-1 "},
      {"\\cJ is the line feed, not the letter J", U"\\cJ", U"J\n", "1-2 "},
      {"stacked quantifiers are not possessive", U"a*+a", U"aaa", "0-3 "},
      {"a back-reference to a group that took no part fails", U"(a)?b\\1", U"b", ""},
      {"the maximum repeat count PCRE2 can express", U"a{65535}", WString(65535, U'a'), "0-65535 "},
  };
  for (const MeaningCase& c : cases) {
    const CompiledRegex re = CompiledRegex::CompileEcmaScript(c.pattern);
    EXPECT_EQ(AllMatches(re, c.subject), c.matches) << c.label;
  }
}

TEST(CompiledRegexMeaning, RepeatCountsAbovePcre2sCeilingAreRefused) {
  // std accepts these (up to its own state limit); PCRE2 cannot represent them.
  for (const WString pattern : {U"a{65536}", U"a{0,65536}", U"a{65536,}", U"(?:ab){1,70000}"}) {
    try {
      CompiledRegex::CompileEcmaScript(pattern);
      ADD_FAILURE() << "accepted a repeat count above 65,535";
    } catch (const RegexError& e) {
      EXPECT_EQ(e.code(), RegexErrorCode::kSpace);
    }
  }
}

// Runs the search and returns what() of the limit error it raised, or ""
// when it finished normally.
std::string LimitErrorOf(const CompiledRegex& re, WStringView subject) {
  MatchSpan m;
  try {
    re.Search(subject, &m);
  } catch (const RegexLimitError& e) {
    // Stages catch the standard family only; the limit error must be in it.
    const std::runtime_error& asRuntime = e;
    return asRuntime.what();
  }
  return "";
}

TEST(CompiledRegexLimits, RunawayMatchesRaiseALimitError) {
  // A catastrophic pattern on a crafted subject: the match limit stops the
  // first attempt.
  const CompiledRegex fibonacci = CompiledRegex::CompileEcmaScript(U"(a|aa)*b");
  EXPECT_NE(LimitErrorOf(fibonacci, WString(40, U'a') + U"cb").find("match limit"),
            std::string::npos);

  // Each attempt stays under the match limit, but there is one attempt per
  // position of a long subject: the search's time budget ends it.
  const CompiledRegex window = CompiledRegex::CompileEcmaScript(U"(?:a|aa){0,8}c");
  EXPECT_EQ(LimitErrorOf(window, WString(100, U'a') + U"bc"), "");
  EXPECT_NE(LimitErrorOf(window, WString(200'000, U'a') + U"bc").find("time budget"),
            std::string::npos);

  // A subject too long for the JIT stack is retried interpreted, whose
  // frames hit the heap limit instead of exhausting memory.
  const CompiledRegex groups = CompiledRegex::CompileEcmaScript(U"(a|b)*c?");
  EXPECT_NE(LimitErrorOf(groups, WString(1'000'000, U'a')).find("heap limit"), std::string::npos);
}

TEST(CompiledRegexLimits, ATimeScopeBoundsManySearchesTogether) {
  // Every search finds its match well within its own budget; only the sum
  // of many runs past the scope's.
  const CompiledRegex window = CompiledRegex::CompileEcmaScript(U"(?:a|aa){0,8}c");
  WString stretch = WString(2'000, U'a') + U"bc";
  WString subject;
  for (int k = 0; k < 200; ++k) subject += stretch;
  MatchSpan m;
  ASSERT_TRUE(window.Search(subject, &m));
  EXPECT_EQ(m.end, stretch.size());

  SearchTimeScope scope(std::chrono::milliseconds(20));
  try {
    size_t p = 0;
    while (p < subject.size() && window.Search(WStringView(subject).substr(p), &m)) p += m.end;
    ADD_FAILURE() << "the scope did not stop the searches";
  } catch (const RegexLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("time budget"), std::string::npos);
  }
}

TEST(CompiledRegexLimits, LongSubjectsMatchWithoutCrashing) {
  // std::wregex recurses per character and overflows the stack on these.
  const WString subject(200'000, U'a');
  MatchSpan m;
  for (const WString pattern : {U"(a|b)*c?", U".*", U"[^ ]+", U"(?:a|b)+$"}) {
    const CompiledRegex re = CompiledRegex::CompileEcmaScript(pattern);
    ASSERT_TRUE(re.Search(subject, &m));
    EXPECT_EQ(m.start, 0u);
    EXPECT_EQ(m.end, subject.size());
  }
}

TEST(CompiledRegexLimits, FullMatchesStopAtTheScopesDeadlineExceptWhilePaused) {
  const CompiledRegex rule = CompiledRegex::CompileExtendedFullMatch(U"a+");
  SearchTimeScope scope(std::chrono::milliseconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the deadline for sure
  EXPECT_THROW(rule.FullMatch(U"aaa"), RegexLimitError);
  {
    // Work that is not the query's own: the clock stands still.
    const SearchTimePause pause;
    EXPECT_TRUE(rule.FullMatch(U"aaa"));
  }
  EXPECT_THROW(rule.FullMatch(U"aaa"), RegexLimitError);
}

TEST(CompiledRegexLimits, ThreadStateShrinksAfterALongSubject) {
  // On a thread of its own, so that the counts start from nothing.
  std::thread([] {
    const CompiledRegex groups = CompiledRegex::CompileEcmaScript(U"(a|b)*c?");
    MatchSpan m;
    ASSERT_TRUE(groups.Search(WString(1000, U'a'), &m));
    TrimThreadMatchState();  // short subjects only: nothing to give back
    EXPECT_EQ(CurrentThreadMatchStats().jitStackRenewals, 0u);
    ASSERT_TRUE(groups.Search(WString(200'000, U'a'), &m));  // megabytes of JIT stack
    ASSERT_TRUE(groups.Search(WString(200'000, U'a'), &m));
    TrimThreadMatchState();  // once for the whole query
    EXPECT_EQ(CurrentThreadMatchStats().jitStackRenewals, 1u);
    // The interpreter's frames, used when the JIT stack runs out, are given
    // back above a megabyte.
    EXPECT_NE(LimitErrorOf(groups, WString(1'000'000, U'a')), "");
    EXPECT_LE(CurrentThreadMatchStats().frameBytes, size_t{1} << 20);
  }).join();
}

TEST(CompiledRegexThreads, OneCompiledPatternServesManyThreads) {
  const CompiledRegex re = CompiledRegex::CompileEcmaScript(U"(a|b)*c?");
  const WString subject = WString(100'000, U'a') + U"c";
  std::vector<int> found(4, -1);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&, t] {
      int count = 0;
      for (int k = 0; k < 20; ++k) {
        MatchSpan m;
        if (re.Search(subject, &m) && m.end == subject.size()) ++count;
      }
      found[t] = count;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(found, std::vector<int>(4, 20));
}

}  // namespace
}  // namespace lumen::regex
