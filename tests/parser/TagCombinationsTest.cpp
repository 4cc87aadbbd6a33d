#include "parser/TagCombinations.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Utf8.h"

namespace lumen {
namespace {

// Each combination as "name@start+name@start...", in set order.
std::vector<std::string> Spell(const std::vector<Tag>& tags, const CombinationSet& set) {
  std::vector<std::string> out;
  for (const Combination& c : set) {
    std::string s;
    for (uint32_t i : c) {
      if (!s.empty()) s += "+";
      s += tags[i].name + "@" + std::to_string(tags[i].start);
    }
    out.push_back(s);
  }
  return out;
}

TEST(TagCombinations, EqualNamesAndTextsAreOneCombination) {
  // One word tagged twice under one name: the first occurrence stands for
  // both as a single tag; the second alone forms no combination.
  std::vector<Tag> tags = {{"w", U"ab", 5, 2}, {"w", U"ab", 0, 2}};
  SortTags(tags);
  auto set = BuildTagCombinations(tags, 128);
  EXPECT_EQ(Spell(tags, set), (std::vector<std::string>{"w@0", "w@0+w@5"}));
}

TEST(TagCombinations, TagsAtOnePositionNeverChain) {
  std::vector<Tag> tags = {{"a", U"x", 0, 1}, {"b", U"x", 0, 1}, {"c", U"y", 1, 1}};
  SortTags(tags);
  auto set = BuildTagCombinations(tags, 128);
  EXPECT_EQ(Spell(tags, set), (std::vector<std::string>{"a@0", "a@0+c@1", "b@0", "b@0+c@1", "c@1"}));
}

TEST(TagCombinations, UnsignedArithmeticAfterAnEmptyTag) {
  const Tag empty{"e", U"", 0, 0};
  EXPECT_FALSE(MayFollow(empty, Tag{"x", U"a", 5, 1}));  // 0 + 0 - 1 wraps around
  EXPECT_TRUE(MayFollow(Tag{"a", U"ab", 0, 2}, Tag{"b", U"c", 2, 1}));
  EXPECT_FALSE(MayFollow(Tag{"a", U"ab", 0, 2}, Tag{"b", U"b", 1, 1}));
}

TEST(TagCombinations, TenTagsStopAfterThePassThatCrossesTheCap) {
  // Ten tags in a row, names in position order: 10 singles, 45 pairs, then
  // the third pass is cut once result + next passes 128, and still merged.
  std::vector<Tag> tags;
  for (uint32_t i = 0; i < 10; ++i) {
    tags.push_back(Tag{std::string(1, static_cast<char>('a' + i)), WString(1, U'x'), i, 1});
  }
  SortTags(tags);
  auto set = BuildTagCombinations(tags, 128);
  ASSERT_EQ(set.size(), 130u);
  size_t bySize[5] = {};
  for (const Combination& c : set) ++bySize[c.size()];
  EXPECT_EQ(bySize[1], 10u);
  EXPECT_EQ(bySize[2], 45u);
  EXPECT_EQ(bySize[3], 75u);
  EXPECT_EQ(bySize[4], 0u);
  // The three-tag combinations extend the pairs from (a,b) through (c,e).
  auto spelled = Spell(tags, set);
  auto has = [&](const std::string& s) {
    return std::find(spelled.begin(), spelled.end(), s) != spelled.end();
  };
  EXPECT_TRUE(has("a@0+b@1+c@2"));
  EXPECT_TRUE(has("c@2+e@4+j@9"));
  EXPECT_FALSE(has("c@2+f@5+g@6"));
  EXPECT_FALSE(has("d@3+e@4+f@5"));
  // Exactly: every x < y < z whose pair (x, y) comes at or before (c, e).
  for (uint32_t x = 0; x < 10; ++x) {
    for (uint32_t y = x + 1; y < 10; ++y) {
      for (uint32_t z = y + 1; z < 10; ++z) {
        const bool extended = x < 2 || (x == 2 && y <= 4);
        std::string s;
        for (uint32_t i : {x, y, z}) {
          s += (s.empty() ? "" : "+") + std::string(1, static_cast<char>('a' + i)) + "@" + std::to_string(i);
        }
        EXPECT_EQ(has(s), extended) << s;
      }
    }
  }
}

TEST(TagCombinations, NoTagsNoCombinations) {
  std::vector<Tag> tags;
  EXPECT_TRUE(BuildTagCombinations(tags, 128).empty());
  CombinationOrder order(tags);
  CombinationSet next(order);
  EXPECT_TRUE(ExtendCombination(tags, Combination{}, next));
}

}  // namespace
}  // namespace lumen
