#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/Utf8.h"
#include "parser/TagCombinations.h"

namespace lumen {
namespace {

// The combinations of tags (sorted here), each as "name@start+name@start...",
// in set order.
std::vector<std::string> Spell(std::vector<Tag> tags, uint32_t cap = 128, bool* capped = nullptr) {
  SortTags(tags);
  const CombinationList list = ListTagCombinations(tags, cap, capped);
  std::vector<std::string> out;
  for (size_t c = 0; c < list.size(); ++c) {
    std::string s;
    for (const uint32_t* it = list.begin(c); it != list.end(c); ++it) {
      if (!s.empty()) s += "+";
      s += tags[*it].name + "@" + std::to_string(tags[*it].start);
    }
    out.push_back(s);
  }
  return out;
}

TEST(TagCombinations, EqualNamesAndTextsAreOneCombination) {
  // One word tagged twice under one name: the first occurrence stands for
  // both as a single tag; the second alone forms no combination.
  EXPECT_EQ(Spell({{"w", U"ab", 5, 2}, {"w", U"ab", 0, 2}}),
            (std::vector<std::string>{"w@0", "w@0+w@5"}));
}

TEST(TagCombinations, SetOrderIsByNameAndTextThenShorterFirst) {
  // Positions play no part in the order: b's text sorts before c's.
  EXPECT_EQ(Spell({{"x", U"c", 0, 1}, {"x", U"b", 2, 1}}),
            (std::vector<std::string>{"x@2", "x@0", "x@0+x@2"}));
}

TEST(TagCombinations, TagsAtOnePositionNeverChain) {
  EXPECT_EQ(Spell({{"a", U"x", 0, 1}, {"b", U"x", 0, 1}, {"c", U"y", 1, 1}}),
            (std::vector<std::string>{"a@0", "a@0+c@1", "b@0", "b@0+c@1", "c@1"}));
}

TEST(TagCombinations, WhatMayFollowATag) {
  // A tag may start where the one before it ends; one that starts inside
  // it may not; after a tag of length 0 at position 0 nothing may (0 + 0 - 1
  // wraps around in unsigned 32-bit arithmetic).
  EXPECT_EQ(Spell({{"a", U"ab", 0, 2}, {"b", U"c", 2, 1}}),
            (std::vector<std::string>{"a@0", "a@0+b@2", "b@2"}));
  EXPECT_EQ(Spell({{"a", U"ab", 0, 2}, {"b", U"b", 1, 1}}),
            (std::vector<std::string>{"a@0", "b@1"}));
  EXPECT_EQ(Spell({{"e", U"", 0, 0}, {"x", U"a", 5, 1}}), (std::vector<std::string>{"e@0", "x@5"}));
}

TEST(TagCombinations, TenTagsStopAfterThePassThatCrossesTheCap) {
  // Ten tags in a row, names in position order: 10 singles, 45 pairs, then
  // the third pass is cut once result + next passes 128, and still merged.
  std::vector<Tag> tags;
  for (uint32_t i = 0; i < 10; ++i) {
    tags.push_back(Tag{std::string(1, static_cast<char>('a' + i)), WString(1, U'x'), i, 1});
  }
  bool capped = false;
  const auto spelled = Spell(tags, 128, &capped);
  EXPECT_TRUE(capped);
  ASSERT_EQ(spelled.size(), 130u);
  size_t bySize[5] = {};
  for (const std::string& s : spelled) ++bySize[std::count(s.begin(), s.end(), '+') + 1];
  EXPECT_EQ(bySize[1], 10u);
  EXPECT_EQ(bySize[2], 45u);
  EXPECT_EQ(bySize[3], 75u);
  EXPECT_EQ(bySize[4], 0u);
  auto has = [&](const std::string& s) {
    return std::find(spelled.begin(), spelled.end(), s) != spelled.end();
  };
  // Exactly: every x < y < z whose pair (x, y) comes at or before (c, e).
  for (uint32_t x = 0; x < 10; ++x) {
    for (uint32_t y = x + 1; y < 10; ++y) {
      for (uint32_t z = y + 1; z < 10; ++z) {
        const bool extended = x < 2 || (x == 2 && y <= 4);
        std::string s;
        for (uint32_t i : {x, y, z}) {
          s += (s.empty() ? "" : "+") + std::string(1, static_cast<char>('a' + i)) + "@" +
               std::to_string(i);
        }
        EXPECT_EQ(has(s), extended) << s;
      }
    }
  }
}

TEST(TagCombinations, NoTagsNoCombinations) {
  bool capped = true;
  EXPECT_TRUE(Spell({}, 128, &capped).empty());
  EXPECT_FALSE(capped);
}

TEST(TagCombinations, TheWorkIsChargedToTheBudget) {
  // 100 tags of distinct names in a row: the singles, then the first
  // frontier combination's 99 followers cross the cap. Listing the
  // followers scans the tags after it.
  std::vector<RankedTag> tags;
  for (uint32_t i = 0; i < 100; ++i) tags.push_back(RankedTag{i, 1, i});
  QueryBudget plenty;
  EXPECT_EQ(ListCombinations(tags, 128, nullptr, plenty).size(), 100u + 99u);
  EXPECT_GT(plenty.used(), 100u + 99u);
  QueryBudget tight(plenty.used() - 1);
  EXPECT_THROW(ListCombinations(tags, 128, nullptr, tight), QueryBudgetExceeded);
}

TEST(TagCombinations, CombinationsNoIntentTakesAreCountedNotListed) {
  // Tags of four names in a row, at, below and above the cap; intents take
  // names {0, 1}, {1, 2} and {3} (name 3 alone, name 4 none). A fit lists
  // exactly the combinations some intent takes, in the same order and
  // numbered as among all, counts the others, and stops and charges
  // exactly as the search that lists them all.
  const uint64_t takers[] = {0b001, 0b011, 0b010, 0b100, 0};
  for (uint32_t count : {6u, 9u, 14u}) {
    for (uint32_t cap : {8u, 128u}) {
      std::vector<RankedTag> tags;
      CombinationFit fit;
      fit.oneWord = true;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name = (i * 7 + i / 3) % 5;
        tags.push_back(RankedTag{2 * i, 1, i});
        fit.known.push_back(takers[name] != 0);
        fit.intents.push_back(takers[name]);
      }
      const std::string where = std::to_string(count) + " tags, cap " + std::to_string(cap);
      QueryBudget allBudget;
      QueryBudget someBudget;
      bool allCapped = false;
      bool someCapped = false;
      const CombinationList all = ListCombinations(tags, cap, &allCapped, allBudget);
      const CombinationList some = ListCombinations(tags, cap, &someCapped, someBudget, &fit);
      EXPECT_EQ(someCapped, allCapped) << where;
      EXPECT_EQ(someBudget.used(), allBudget.used()) << where;
      ASSERT_EQ(fit.index.size(), some.size()) << where;
      size_t listed = 0;
      size_t leftItems = 0;
      size_t leftKnown = 0;
      for (size_t c = 0; c < all.size(); ++c) {
        uint64_t intents = ~uint64_t{0};
        bool known = true;
        for (const uint32_t* it = all.begin(c); it != all.end(c); ++it) {
          intents &= fit.intents[*it];
          known = known && fit.known[*it] != 0;
        }
        if (intents == 0) {
          leftItems += all.length(c);
          if (known) {
            ASSERT_LT(leftKnown, fit.leftKnown.size()) << where;
            EXPECT_EQ(fit.leftKnown[leftKnown].index, c) << where;
            EXPECT_EQ(fit.leftKnown[leftKnown].length, all.length(c)) << where;
            EXPECT_EQ(fit.leftKnown[leftKnown].coverage, static_cast<int64_t>(all.length(c)))
                << where;
            ++leftKnown;
          }
          continue;
        }
        ASSERT_LT(listed, some.size()) << where;
        EXPECT_EQ(fit.index[listed], c) << where;
        EXPECT_TRUE(std::equal(all.begin(c), all.end(c), some.begin(listed), some.end(listed)))
            << where;
        ++listed;
      }
      EXPECT_EQ(listed, some.size()) << where;
      EXPECT_EQ(fit.left, all.size() - some.size()) << where;
      EXPECT_EQ(fit.leftItems, leftItems) << where;
      EXPECT_EQ(leftKnown, fit.leftKnown.size()) << where;
      EXPECT_GT(fit.left, 0u) << where;
    }
  }
}

}  // namespace
}  // namespace lumen
