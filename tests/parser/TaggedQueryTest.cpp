#include "parser/TaggedQuery.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Utf8.h"

namespace lumen {
namespace {

TEST(BuildTaggedQuery, ReplacesEachTagWithItsName) {
  const Tag song{"song", U"yesterday", 5, 9};
  const Tag artist{"artist", U"the beatles", 18, 11};
  const struct {
    const char* query;
    std::vector<Tag> tags;
    WString expected;
  } cases[] = {
      {"play yesterday by the beatles", {}, U"play yesterday by the beatles"},
      {"play yesterday by the beatles", {song, artist}, U"play <song> by <artist>"},
      {"play yesterday by the beatles", {artist}, U"play yesterday by <artist>"},
      {"abcdefg", {{"a", U"abcd", 0, 4}, {"b", U"efg", 4, 3}}, U"<a><b>"},
      {"abcdefg", {{"a", U"ab", 0, 2}}, U"<a>cdefg"},
      {"北京天气", {{"city", U"北京", 0, 2}}, U"<city>天气"},
      {"ab", {{"a$[", U"a", 0, 1}}, U"<a$[>b"},  // nothing is escaped
      // A tag at or before the current position adds its placeholder only.
      {"abcdef", {{"x", U"abc", 0, 3}, {"y", U"c", 2, 1}}, U"<x><y>def"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildTaggedQuery(c.query, c.tags), c.expected) << c.query;
  }
}

TEST(BuildTaggedQuery, TagsOutsideTheQueryRaise) {
  const std::vector<std::vector<Tag>> bad = {
      {{"a", U"x", 5, 1}},                     // starts past the end
      {{"a", U"abc", 1, 3}},                   // ends past the end
      {{"a", U"a", 0, 1}, {"b", U"x", 9, 1}},  // second starts past the end
  };
  for (const auto& tags : bad) {
    EXPECT_THROW(BuildTaggedQuery("abc", tags), std::out_of_range);
  }
  EXPECT_THROW(BuildTaggedQuery("abc", {{"\xFF", U"a", 0, 1}}), std::range_error);
}

}  // namespace
}  // namespace lumen
