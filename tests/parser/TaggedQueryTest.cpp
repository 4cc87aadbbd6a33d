#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Utf8.h"
#include "parser/TaggedQuery.h"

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

// The options change only the text outside the tags: the ends of the query
// up to the first and from the last tag, and runs of white space.
TEST(BuildTaggedQuery, OptionsRewriteTheTextOutsideTheTags) {
  MatchOptions trim;
  trim.trimPunctuation = true;
  MatchOptions collapse;
  collapse.collapseWhitespace = true;
  MatchOptions both = trim;
  both.collapseWhitespace = true;
  const Tag on{"switch", U"on", 5, 2};
  const Tag percent{"percent", U"30%", 7, 3};
  const struct {
    const char* query;
    std::vector<Tag> tags;
    MatchOptions options;
    WString expected;
  } cases[] = {
      {"Turn on the light.", {on}, trim, U"Turn <switch> the light"},
      {"\u00bf\u00a1turn on?!\u3000",
       {{"switch", U"on", 7, 2}},
       {},
       U"\u00bf\u00a1turn <switch>?!\u3000"},
      // Spanish marks, the ideographic space, a control: all trimmed.
      {"\u00bfturn on?\t\u3000", {{"switch", U"on", 6, 2}}, trim, U"turn <switch>"},
      {"set to 30%.", {percent}, trim, U"set to <percent>"},  // the tag keeps its %
      {"set to 30%", {percent}, trim, U"set to <percent>"},
      {"set to 30%, ok.", {percent}, trim, U"set to <percent>, ok"},  // inner marks stay
      {"...", {}, trim, U""},
      {"...", {{"dots", U".", 1, 1}}, trim, U"<dots>"},
      {"(a)", {{"a", U"a", 1, 1}}, trim, U"<a>"},
      {"( a )", {}, trim, U"a"},
      {"\u8def\u706f\u3002", {{"d", U"\u706f", 1, 1}}, trim, U"\u8def<d>"},
      {"\xF0\x9F\x98\x80!", {}, trim, U"\U0001F600"},  // an emoji is no mark
      {"a \xF0\x9F\x98\x80", {}, trim, U"a \U0001F600"},
      // Runs of white space become one space; one space stays as it is.
      {"turn   on \t the  light ",
       {{"switch", U"on", 7, 2}},
       collapse,
       U"turn <switch> the light "},
      {"a\tb", {}, collapse, U"a b"},
      {"a\u00a0\u2003b", {}, collapse, U"a b"},
      {"a\u200bb", {}, collapse, U"a\u200bb"},  // zero width space is no white space
      {"a b", {}, collapse, U"a b"},
      // A tag splits a run: each side is collapsed on its own.
      {"a  x  b", {{"x", U"x", 3, 1}}, collapse, U"a <x> b"},
      {"  turn  on.  ", {{"switch", U"on", 8, 2}}, both, U"turn <switch>"},
      {" . ", {}, both, U""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToUtf8(BuildTaggedQuery(c.query, c.tags, c.options)), WideToUtf8(c.expected))
        << c.query;
  }
}

}  // namespace
}  // namespace lumen
