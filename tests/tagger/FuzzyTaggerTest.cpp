// The option fuzzy's tags: which stretches of a query match a vocabulary
// word with edits, with how many, and what bounds the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "support/CaptureOutput.h"
#include "tagger/Tagger.h"

namespace lumen {
namespace {

// "(name,text,edits,word)" for each fuzzy tag of query.
std::string FuzzyTags(const Tagger& tagger, const std::string& query) {
  QueryBudget budget;
  int32_t errorCode = 0;
  std::optional<QueryTags> found = tagger.Find(query.c_str(), budget, errorCode);
  EXPECT_TRUE(found);
  if (!found) return "";
  std::optional<std::vector<FuzzyTag>> fuzzy =
      tagger.FindFuzzy(found->query, found->tags, budget, errorCode);
  EXPECT_TRUE(fuzzy);
  if (!fuzzy) return "";
  std::string out;
  for (const FuzzyTag& f : *fuzzy) {
    out += "(" + tagger.tagNames()[f.span.name] + "," +
           WideToUtf8(found->query.substr(f.span.start, static_cast<size_t>(f.span.length))) + "," +
           std::to_string(f.edits) + "," + WideToUtf8(f.word) + ")";
  }
  return out;
}

std::unique_ptr<Tagger> Build(const VocabMap& vocabs, MatchOptions options) {
  auto tagger = std::make_unique<Tagger>();
  lumen::testing::CaptureOutput([&] { tagger->Init(vocabs, {}, {}, options); });
  return tagger;
}

MatchOptions Fuzzy(uint32_t maxEdits, uint32_t minWordLength = 5) {
  MatchOptions options;
  options.fuzzy = FuzzyMatching{maxEdits, minWordLength};
  return options;
}

TEST(FuzzyTags, EachKindOfEditAndItsBounds) {
  const VocabMap vocabs = {{"area", {U"kitchen", U"living room", U"hall"}},
                           {"device", {U"lamp", U"heater", U"heaters"}}};
  const auto one = Build(vocabs, Fuzzy(1));
  const auto two = Build(vocabs, Fuzzy(2));
  const auto shortWords = Build(vocabs, Fuzzy(1, 4));
  struct Case {
    const Tagger* tagger;
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {one.get(), "the kitchn light", "(area,kitchn,1,kitchen)"},        // deletion
      {one.get(), "the kitcchen light", "(area,kitcchen,1,kitchen)"},    // insertion
      {one.get(), "the kitchan light", "(area,kitchan,1,kitchen)"},      // substitution
      {one.get(), "the ktichen light", "(area,ktichen,1,kitchen)"},      // swap
      {one.get(), "the livng room", "(area,livng room,1,living room)"},  // across a space
      {one.get(), "the livingroom", "(area,livingroom,1,living room)"},  // a space left out
      {one.get(), "the kichn light", ""},                                // two edits: too many
      {two.get(), "the kichn light", "(area,kichn,2,kitchen)"},
      {one.get(), "the kitchen light", ""},  // as written: the exact tag alone
      // Only whole words: not inside a longer word, nor a piece of one.
      // Inside "kitchens" only the exact pass tags "kitchen"; the whole word is one edit.
      {one.get(), "the kitchens light", "(area,kitchens,1,kitchen)"},
      {one.get(), "kitchenette", ""},
      {one.get(), "xkitchn", ""},
      // Words shorter than minWordLength match as written only.
      {one.get(), "the lammp", ""},
      {shortWords.get(), "the lammp", "(device,lammp,1,lamp)"},
      {shortWords.get(), "the hal", "(area,hal,1,hall)"},  // the word's length counts
      // Each stretch once per vocabulary, with its fewest edits: "heaterz" is one
      // edit from "heater" and from "heaters"; the first word in code-point order wins.
      {one.get(), "a heaterz", "(device,heaterz,1,heater)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FuzzyTags(*c.tagger, c.query), c.expected) << c.query;
}

// The optimal-string-alignment distance, by the textbook table.
size_t Distance(WStringView a, WStringView b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

TEST(FuzzyTags, AgreeWithEveryWordTriedOnEveryStretch) {
  // Random words and queries over a few letters, so that many words lie
  // within an edit or two of each other and nodes have many children; the
  // walk must find exactly what comparing every word with every stretch of
  // whole words finds.
  std::mt19937 random(7);
  const auto letters = [&](size_t n) {
    WString w;
    for (size_t i = 0; i < n; ++i) w.push_back(static_cast<WChar>(U'a' + random() % 9));
    return w;
  };
  for (uint32_t maxEdits = 1; maxEdits <= 2; ++maxEdits) {
    VocabMap vocabs;
    for (int i = 0; i < 300; ++i) vocabs[i % 2 == 0 ? "x" : "y"].insert(letters(3 + random() % 5));
    vocabs["x"].insert(U"ab cd");
    const auto tagger = Build(vocabs, Fuzzy(maxEdits, 4));
    for (int round = 0; round < 40; ++round) {
      WString query;
      for (int w = 0; w < 4; ++w) query += letters(2 + random() % 6) + U" ";
      query.pop_back();
      std::set<std::string> expected;
      std::vector<uint8_t> edges;
      WordEdges(query, edges);
      for (const auto& [name, words] : vocabs) {
        for (size_t s = 0; s < query.size(); ++s) {
          if (!edges[s] || query[s] == U' ') continue;
          for (size_t e = s + 1; e <= query.size(); ++e) {
            if (!edges[e] || query[e - 1] == U' ') continue;
            const WString stretch = query.substr(s, e - s);
            if (words.count(stretch) != 0) continue;  // tagged as written
            size_t best = maxEdits + 1;
            WString bestWord;
            for (WStringView w : words) {
              if (w.size() < 4) continue;
              const size_t d = Distance(stretch, w);
              if (d < best) best = d, bestWord = w;
            }
            if (best >= 1 && best <= maxEdits) {
              expected.insert("(" + name + "," + WideToUtf8(stretch) + "," + std::to_string(best) +
                              "," + WideToUtf8(bestWord) + ")");
            }
          }
        }
      }
      const std::string found = FuzzyTags(*tagger, WideToUtf8(query));
      std::string joined;
      for (const std::string& e : expected) joined += e;
      // Compared as sets: the walk's order is by name, start and length.
      std::set<std::string> got;
      for (size_t p = 0; p < found.size();) {
        const size_t close = found.find(')', p);
        got.insert(found.substr(p, close + 1 - p));
        p = close + 1;
      }
      EXPECT_EQ(got, expected) << WideToUtf8(query) << " maxEdits " << maxEdits;
    }
  }
}

TEST(FuzzyTags, CaseFoldingAndScriptsWithoutSpaces) {
  MatchOptions folded = Fuzzy(1);
  folded.caseInsensitive = true;
  const auto tagger =
      Build({{"area", {U"Kitchen"}}, {"city", {U"北京市中心", U"Bangkok"}}}, folded);
  EXPECT_EQ(FuzzyTags(*tagger, "the KITCHN light"), "(area,KITCHN,1,kitchen)");
  // Han is written without spaces: neither query nor word takes an edit
  // there, and a word holding Han never matches with edits.
  EXPECT_EQ(FuzzyTags(*tagger, "北京市中"), "");
  EXPECT_EQ(FuzzyTags(*tagger, "北京市中心心"), "");
  EXPECT_EQ(FuzzyTags(*tagger, "to bangkk"), "(city,bangkk,1,bangkok)");
  // Without the option, nothing.
  EXPECT_EQ(FuzzyTags(*Build({{"area", {U"kitchen"}}}, {}), "the kitchn"), "");
}

TEST(FuzzyTags, CollapsedWhiteSpaceIsOneSpace) {
  MatchOptions options = Fuzzy(1);
  options.collapseWhitespace = true;
  const auto tagger = Build({{"area", {U"living room"}}}, options);
  EXPECT_EQ(FuzzyTags(*tagger, "the livng   room"), "(area,livng   room,1,living room)");
}

TEST(FuzzyTags, TheWalkIsChargedToTheBudget) {
  // A long query of words one edit from a word of many neighbours: the
  // walk's steps are charged, and a small budget stops it.
  VocabMap vocabs;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      vocabs["w"].insert(Utf8ToWide(std::string("abcd") + a + b));
    }
  }
  const auto tagger = Build(vocabs, Fuzzy(2));
  std::string query;
  for (int i = 0; i < 2000; ++i) query += "abcxyz ";
  const WString wide = Utf8ToWide(query);
  QueryBudget small(10'000);
  int32_t errorCode = 0;
  testing::CapturedOutput out = lumen::testing::CaptureOutput(
      [&] { EXPECT_FALSE(tagger->FindFuzzy(wide, {}, small, errorCode)); });
  EXPECT_EQ(errorCode, -1);
  QueryBudget enough;
  errorCode = 0;
  std::optional<std::vector<FuzzyTag>> fuzzy = tagger->FindFuzzy(wide, {}, enough, errorCode);
  ASSERT_TRUE(fuzzy);
  EXPECT_EQ(errorCode, 0);
  EXPECT_GT(enough.used(), 10'000u);
}

}  // namespace
}  // namespace lumen
