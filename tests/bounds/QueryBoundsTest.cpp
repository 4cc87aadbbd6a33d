// Hostile inputs against the bounds on one query, through the exports:
// each case ends with the answer or its stage's failure, and the memory it
// took is read from the allocations it made (a capped address space would
// not work under AddressSanitizer, whose shadow memory fills it). Time is
// not measured: the step budget is deterministic, and where the wall-clock
// deadline decides, the case does many times the work the deadline allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "CorvelLumenNlu.h"
#include "hostile/HostileSupport.h"
#include "support/CaptureOutput.h"

namespace {

// Every allocation of this binary, counted: live bytes and their peak.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  const size_t live = liveBytes.fetch_add(size) + size;
  size_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return block + kHeader;
}

void CountedFree(void* pointer) {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
  liveBytes.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
// std::stable_sort's buffer comes from these.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace lumen {
namespace {

using testing::CaptureOutput;
using testing::Describe;

std::string Words(const std::string& prefix, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? ", \"" : "\"") + prefix + std::to_string(i) + "\"";
  return out;
}

// The words w0, w1, ... separated by spaces, up to 59,000 characters.
std::string DistinctWords() {
  std::string q;
  for (int i = 0; i < 10'000 && q.size() < 59'000; ++i) q += "w" + std::to_string(i) + " ";
  return q;
}

// One intent taking tag w with the given rules (a JSON array's inside).
std::string Config(const std::string& words, const std::string& rules) {
  return R"({"version": 7, "vocabMap": {"w": [)" + words +
         R"(]}, "intentMap": {"i": {"slots": [{"tag": "w"}], "regexRules": [)" + rules + "]}}}";
}

struct BoundsCase {
  const char* what;
  std::string config;
  std::string query;
  std::string expected;  // Describe() of the answer
  std::string err;       // what the stages printed on standard error
  size_t peakMiB;        // most the query may allocate at once
  // The answer needs a rule match after long work of the query's own: on a
  // slow (sanitized, busy) machine the query's deadline may pass first,
  // which is the parser's failure, the other specified outcome.
  bool mayRunOutOfTime = false;
};

// Installs config with InitEngin and answers query with Process; returns
// the answer, the query's standard error and its peak allocation.
struct QueryRun {
  NluResult result;
  std::string err;
  size_t peak;
};

QueryRun InstallAndAnswer(const std::string& config, const std::string& query) {
  // ctest runs this binary's tests at once, one process each: one file per process.
  const std::string path =
      ::testing::TempDir() + "/lumen_bounds_" + std::to_string(getpid()) + ".json";
  std::ofstream(path, std::ios::binary) << config;
  (void)CaptureOutput([&] { InitEngin(path); });
  QueryRun run;
  const size_t before = liveBytes.load();
  peakBytes.store(before);
  run.err = CaptureOutput([&] { Process(query, run.result); }).err;
  run.peak = peakBytes.load() - before;
  return run;
}

TEST(QueryBounds, HostileQueriesEndWithinTheirBounds) {
  std::string growing;  // "a", "aa", ... 100 letters
  for (int k = 1; k <= 100; ++k) growing += (k > 1 ? ", \"" : "\"") + std::string(k, 'a') + "\"";
  const BoundsCase cases[] = {
      // 40,000 x 100 tags (the words a, aa, ...; about 2.4 GB before): the
      // tag cap ends the query in the tagger.
      {"more tags than the cap", Config(growing, R"("<w>.*")"), std::string(40'000, 'a'), "0||",
       "tagger process exception!\n", 64},
      // 10,000 distinct words, each its own one-tag combination and a
      // 59,000-character tagged query that the rule matches (2.3 GB before,
      // each candidate copying the query): the combination the ranker
      // prefers is tried first, and its match is the answer.
      {"a tagged query per distinct word", Config(Words("w", 10'000), R"(".*")"), DistinctWords(),
       "7|i|w=w1000@4890+5;", "", 64, /*mayRunOutOfTime=*/true},
      // The same with a rule that matches none of them: every tagged query
      // is written and tested, until the budget ends the rule tests.
      {"a tagged query per distinct word, no match", Config(Words("w", 10'000), R"("x.*")"),
       DistinctWords(), "0||", "regex parser process exception!\n", 64},
      // One 1,000-character word found at 49,001 places of a 50,000-
      // character query (about 400 MB before, each tag holding its text in
      // two copies): ranking the tags runs out of budget.
      {"a long word at every position", Config("\"" + std::string(1000, 'a') + "\"", R"("<w>.*")"),
       std::string(50'000, 'a'), "0||", "regex parser process exception!\n", 64},
      // A short query is still answered as before.
      {"an ordinary query", Config(growing, R"("<w> b")"), "aaa b", "7|i|w=aaa@0+3;", "", 1},
  };
  for (const BoundsCase& c : cases) {
    const QueryRun run = InstallAndAnswer(c.config, c.query);
    EXPECT_LT(run.peak, c.peakMiB << 20) << c.what << ": " << run.peak << " bytes at the peak";
    if (c.mayRunOutOfTime && Describe(run.result) == "0||") {
      EXPECT_EQ(run.err, "regex parser process exception!\n") << c.what;
      continue;
    }
    EXPECT_EQ(Describe(run.result), c.expected) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST(QueryBounds, LongSharedPrefixIsBoundedByTheBudget) {
  // Two words sharing a 20,000-character prefix: the walk from each start
  // position of a 20,000-character query of that letter goes to the end of
  // the query, 2 x 10^8 steps in all (26 s on 100,000 characters before).
  const std::string prefix(20'000, 'a');
  const QueryRun run =
      InstallAndAnswer(Config("\"" + prefix + "b\", \"" + prefix + "c\"", R"("<w>")"), prefix);
  EXPECT_EQ(Describe(run.result), "0||");
  EXPECT_EQ(run.err, "tagger process exception!\n");
}

TEST(QueryBounds, FuzzyMatchingOfLongQueriesEndsWithinTheBudget) {
  // The option fuzzy on 100,000-character queries: words one edit from a
  // vocabulary word everywhere (a fuzzy tag for each), and words near many
  // words of a vocabulary of 17,576.
  std::string near;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c)
        near += std::string(near.empty() ? "\"" : ", \"") + "xy" + a + b + c + "\"";
    }
  }
  const auto fuzzy = [](std::string config, int maxEdits) {
    config.pop_back();
    return config + R"(, "options": {"fuzzy": {"maxEdits": )" + std::to_string(maxEdits) + "}}}";
  };
  std::string typos;
  while (typos.size() < 100'000) typos += "kitchn ";
  std::string neighbours;
  while (neighbours.size() < 100'000) neighbours += "xyabz ";
  const BoundsCase cases[] = {
      // 14,286 fuzzy tags, the combinations capped, no rule matches: the
      // answer is "unknown" as without the option.
      {"a fuzzy tag for every word", fuzzy(Config(R"("kitchen")", R"("x")"), 1), typos,
       "7|unknown|", "", 64},
      // Hundreds of words within two edits of each of 16,667 words: the
      // walk's steps run out of budget in the tagger.
      {"every word near many words", fuzzy(Config(near, R"("x")"), 2), neighbours, "0||",
       "tagger process exception!\n", 64},
  };
  for (const BoundsCase& c : cases) {
    const QueryRun run = InstallAndAnswer(c.config, c.query);
    EXPECT_LT(run.peak, c.peakMiB << 20) << c.what << ": " << run.peak << " bytes at the peak";
    EXPECT_EQ(Describe(run.result), c.expected) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST(QueryBounds, RuleTestsShareOneDeadline) {
  // 5,000 intents, each with a rule that backtracks for about a millisecond
  // on this query and then fails, well under the limit of one match: about
  // five seconds of matching in all, past the query's one-second deadline.
  std::string intents;
  for (int i = 0; i < 5'000; ++i) {
    intents += (i ? ", \"i" : "\"i") + std::to_string(i) +
               R"(": {"slots": [{"tag": "w"}], "regexRules": ["(.)*(.)*(.)*zq|n)" +
               std::to_string(i) + "\"]}";
  }
  const std::string config =
      R"({"version": 7, "vocabMap": {"w": ["w"]}, "intentMap": {)" + intents + "}}";
  const std::string query = "w zq " + std::string(220, 'a');
  // The first query compiles the rules; compiling is not charged to it.
  const QueryRun run = InstallAndAnswer(config, query);
  EXPECT_EQ(Describe(run.result), "0||");
  EXPECT_EQ(run.err, "regex parser process exception!\n");
  // The next query is bounded the same way, with every rule compiled.
  NluResult again;
  EXPECT_EQ(CaptureOutput([&] { Process(query, again); }).err, "regex parser process exception!\n");
}

}  // namespace
}  // namespace lumen
