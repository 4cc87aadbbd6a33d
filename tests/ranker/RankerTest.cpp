#include <gtest/gtest.h>

#include "ranker/Ranker.h"

namespace lumen {
namespace {

IntentResult Candidate(const std::string& intent, std::vector<int32_t> lengths) {
  IntentResult r;
  r.intent = intent;
  r.query = U"query";
  uint32_t start = 0;
  for (int32_t length : lengths) {
    r.slots.push_back(Tag{"t", WString(static_cast<size_t>(length), U'x'), start, length});
    start += static_cast<uint32_t>(length);
  }
  return r;
}

TEST(Ranker, ChoosesByCoverageThenFewestSlotsThenParserOrder) {
  const struct {
    const char* label;
    std::vector<IntentResult> candidates;
    std::string winner;
  } cases[] = {
      {"coverage beats slot count", {Candidate("one", {3}), Candidate("two", {2, 3})}, "two"},
      {"equal coverage: fewer slots", {Candidate("two", {3, 3}), Candidate("one", {6})}, "one"},
      {"full tie: first produced", {Candidate("a", {2}), Candidate("b", {2})}, "a"},
  };
  Ranker ranker;
  for (const auto& c : cases) {
    int32_t code = 0;
    IntentResult r = ranker.Process("query", c.candidates, code);
    EXPECT_EQ(r.intent, c.winner) << c.label;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r.version, 0);
  }
}

TEST(Ranker, TiesKeepParserOrderBeyondThirtyTwoCandidates) {
  std::vector<IntentResult> candidates;
  for (int i = 0; i < 100; ++i) candidates.push_back(Candidate("c" + std::to_string(i), {2}));
  candidates.push_back(Candidate("worse", {1}));
  int32_t code = 0;
  EXPECT_EQ(Ranker().Process("q", candidates, code).intent, "c0");
}

TEST(Ranker, NoCandidatesIsUnknownWithTheQuery) {
  int32_t code = 7;
  IntentResult r = Ranker().Process("北京", {}, code);
  EXPECT_EQ(r.intent, "unknown");
  EXPECT_EQ(r.query, U"北京");
  EXPECT_TRUE(r.slots.empty());
  EXPECT_EQ(r.version, 0);
  EXPECT_EQ(code, 7);  // no candidate is not a failure: the code is left as it was
}

TEST(Ranker, ReturnsTheChosenCandidateUnchanged) {
  IntentResult only = Candidate("unknown", {4});
  int32_t code = 0;
  IntentResult r = Ranker().Process("q", {only}, code);
  EXPECT_EQ(r.intent, "unknown");
  EXPECT_EQ(r.query, only.query);
  ASSERT_EQ(r.slots.size(), 1u);
  EXPECT_EQ(r.slots[0].length, 4);
}

}  // namespace
}  // namespace lumen
