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

}  // namespace
}  // namespace lumen
