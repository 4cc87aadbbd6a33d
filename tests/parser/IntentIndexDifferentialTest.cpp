// The index across intents (the parser asks only the intents that can
// answer yes or raise) against the loop that asks every fitting intent:
// random configurations of many intents sharing literal stretches, with
// literal rules, rules that do not compile and placeholders, and tag names
// that many intents take and one that few do. The loop is
// had in two ways: the traced parse (explain's plain loop), for answers
// and error codes; and the same configuration with a rule that no query
// matches and no stretch guards ("#+") after the rules of every intent
// that has a rule with operators, which makes the index leave every
// fitting intent in, for the steps charged as well. And the search that
// leaves the combinations no intent takes out of its list against the one
// that lists them all, for answers, error codes and steps charged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/QueryTrace.h"
#include "common/Utf8.h"
#include "parser/RegexParser.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// "d" is a slot of few intents: the parser keeps the intents that take it
// as a list, not as a mask.
const std::vector<std::string> kNames = {"a", "b", "c", "d"};
const char* const kCodes[] = {"xy", "yz", "北京", "zzq", "xy1"};
// Rules by shape; @ stands for a code.
const char* const kShapes[] = {
    "<a> @",   "(go|run) <b> @.*", ".*@<a>", "<a>( @)?",   "go <a> @", "<b> @ <c>", "[",
    "(@",      "<a>+ ?@",          "@",      "run <c>.*@", "<a><b>",   "go <b>",    ".*<c> @ .*",
    "<b>|@<a>"};

std::string Spell(const std::vector<ParsedCandidate>& candidates) {
  std::string s;
  for (const ParsedCandidate& c : candidates) {
    s += std::to_string(c.intent) + "/" + std::to_string(c.combination) + " ";
  }
  return s;
}

std::vector<std::string> Keys(const std::vector<IntentResult>& candidates) {
  std::vector<std::string> keys;
  for (const IntentResult& c : candidates) keys.push_back(c.intent);
  return keys;
}

std::vector<std::string> Keys(const RegexParser& parser,
                              const std::vector<ParsedCandidate>& candidates) {
  std::vector<std::string> keys;
  for (const ParsedCandidate& c : candidates) keys.push_back(parser.intentKey(c.intent));
  return keys;
}

struct Outcome {
  std::string candidates;
  std::vector<ParsedCandidate> list;
  int32_t code = 0;
  uint64_t steps = 0;
  bool operator==(const Outcome& o) const {
    return candidates == o.candidates && code == o.code && steps == o.steps;
  }
};

class RandomIntents {
 public:
  explicit RandomIntents(uint32_t seed) : rng_(seed) {}

  IntentMap Intents(size_t count, bool badRules) {
    IntentMap intents;
    for (size_t i = 0; i < count; ++i) {
      IntentConfig intent;
      const size_t slots = 1 + rng_() % 3;
      for (size_t s = 0; s < slots; ++s)
        intent.slots.push_back(SlotConfig{"s", kNames[rng_() % 64 == 0 ? 3 : rng_() % 3]});
      const size_t rules = 1 + rng_() % 3;
      for (size_t r = 0; r < rules; ++r) {
        std::string rule = std::data(kShapes)[rng_() % std::size(kShapes)];
        // Rules that do not compile are rare, and in some rounds only, or
        // no query would pass.
        if ((rule == "[" || rule == "(@") && (!badRules || rng_() % 16 != 0)) rule = "<a> @";
        const size_t at = rule.find('@');
        if (at != std::string::npos) rule.replace(at, 1, kCodes[rng_() % std::size(kCodes)]);
        intent.regexRules.push_back(Utf8ToWide(rule));
      }
      intents["i" + std::to_string(1000 + i)] = std::move(intent);
    }
    return intents;
  }

  // A query of pieces, some tagged; now and then a second tag of another
  // name over the same piece.
  void Query(WString& query, std::vector<TagSpan>& tags) {
    static const char* const kPlain[] = {"go ", "run ", " ", "q", "<a>"};
    query.clear();
    tags.clear();
    const size_t pieces = 1 + rng_() % 5;
    for (size_t p = 0; p < pieces; ++p) {
      const size_t kind = rng_() % 3;
      if (kind == 0) {
        query += Utf8ToWide(kCodes[rng_() % std::size(kCodes)]);
      } else if (kind == 1) {
        query += Utf8ToWide(std::data(kPlain)[rng_() % std::size(kPlain)]);
      } else {
        const auto start = static_cast<uint32_t>(query.size());
        query += U"w";
        tags.push_back(TagSpan{static_cast<uint32_t>(rng_() % 4), start, 1});
        if (rng_() % 4 == 0) tags.push_back(TagSpan{static_cast<uint32_t>(rng_() % 4), start, 1});
      }
    }
  }

 private:
  std::mt19937 rng_;
};

Outcome ParseWith(const RegexParser& parser, const WString& query, const std::vector<TagSpan>& tags,
                  uint64_t steps, bool traced) {
  Outcome outcome;
  QueryBudget budget(steps);
  QueryTrace trace;
  CaptureOutput([&] {
    auto parsed = parser.Parse(query, tags, budget, outcome.code, traced ? &trace : nullptr);
    if (parsed) {
      outcome.candidates = Spell(parsed->candidates);
      outcome.list = parsed->candidates;
    }
  });
  outcome.steps = budget.used();
  return outcome;
}

TEST(IntentIndexDifferential, ManyIntentsSharingStretches) {
  RandomIntents random(20270104);
  size_t compared = 0;
  size_t answered = 0;
  size_t failed = 0;
  for (int round = 0; round < 40; ++round) {
    const IntentMap intents = random.Intents(60 + static_cast<size_t>(round) * 7, round % 4 == 0);
    IntentMap padded = intents;
    for (auto& [key, intent] : padded) {
      bool operators = false;
      for (const WString& rule : intent.regexRules) {
        operators = operators || rule.find_first_of(U"(.|+[") != WString::npos;
      }
      if (operators) intent.regexRules.push_back(U"#+");
    }
    RegexParser indexed;
    indexed.Init(intents);
    indexed.BindTagNames(kNames);
    RegexParser plain;
    plain.Init(padded);
    plain.BindTagNames(kNames);
    // Every combination listed, those no intent takes included.
    RegexParser listed;
    listed.LeaveOutUntaken(false);
    listed.Init(intents);
    listed.BindTagNames(kNames);
    WString query;
    std::vector<TagSpan> tags;
    for (int q = 0; q < 30; ++q) {
      random.Query(query, tags);
      const std::string where = "round " + std::to_string(round) + " query " + WideToUtf8(query);
      const Outcome got = ParseWith(indexed, query, tags, QueryBudget::kSteps, false);
      const Outcome loop = ParseWith(plain, query, tags, QueryBudget::kSteps, false);
      ASSERT_EQ(got, loop) << where;
      for (uint64_t steps : {QueryBudget::kSteps, got.steps / 2, got.steps - 1}) {
        const Outcome all = ParseWith(listed, query, tags, steps, false);
        const Outcome some = ParseWith(indexed, query, tags, steps, false);
        ASSERT_EQ(Keys(listed, all.list), Keys(indexed, some.list)) << where;
        ASSERT_EQ(all.code, some.code) << where;
        ASSERT_EQ(all.steps, some.steps) << where;
      }
      // A budget that runs out on the way fails both at the same point.
      const uint64_t half = got.steps / 2;
      ASSERT_EQ(ParseWith(indexed, query, tags, half, false),
                ParseWith(plain, query, tags, half, false))
          << where;
      // Every candidate: the record form of both against the traced plain
      // loop.
      const Outcome traced = ParseWith(indexed, query, tags, QueryBudget::kSteps, true);
      IntentResult tagged;
      for (const TagSpan& t : tags) {
        tagged.slots.push_back(Tag{kNames[t.name], query.substr(t.start, 1), t.start, 1});
      }
      for (const RegexParser* parser : {&indexed, &plain}) {
        int32_t code = 0;
        std::vector<IntentResult> candidates;
        CaptureOutput(
            [&] { candidates = parser->Process(WideToUtf8(query).c_str(), tagged, code); });
        ASSERT_EQ(code, traced.code) << where;
        ASSERT_EQ(Keys(candidates), Keys(indexed, traced.list)) << where;
      }
      ++compared;
      answered += !got.candidates.empty();
      failed += got.code != 0;
    }
  }
  EXPECT_EQ(compared, 40u * 30u);
  // The generator reaches answers and rules that do not compile.
  EXPECT_GT(answered, compared / 20);
  EXPECT_GT(failed, 0u);
  EXPECT_LT(failed, compared / 2);
}

}  // namespace
}  // namespace lumen
