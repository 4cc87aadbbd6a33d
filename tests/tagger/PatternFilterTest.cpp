// The pattern pass's filter: a search it leaves out must find nothing. A
// table of pattern shapes and what they rule out, then generated patterns
// and texts checked against the compiled patterns themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/Utf8.h"
#include "regex/CompiledRegex.h"
#include "regex/Translate.h"
#include "support/Rng.h"
#include "tagger/PatternFilter.h"

namespace lumen {
namespace {

// ends[0] for one pattern over text.
size_t SearchEnd(const char32_t* pattern, WStringView text) {
  PatternFilter filter;
  const regex::RuleSummary summary = regex::SummarizeEcmaScript(pattern);
  filter.Add(&summary);
  filter.Build();
  std::vector<size_t> reach;
  std::vector<size_t> ends;
  filter.SearchEnds(text, reach, ends);
  return ends.at(0);
}

TEST(PatternFilter, ShapesAndWhatTheyRuleOut) {
  struct Case {
    const char32_t* pattern;
    const char32_t* text;
    size_t end;  // searches from this offset on are left out
  };
  const Case cases[] = {
      // literal text, and where it last starts
      {U"abc", U"xxabcxabc", 7},
      {U"abc", U"ab c", 0},
      {U"abc", U"ABC", 0},
      // first characters of a small set; a large set tells nothing
      {U"[0-9]+", U"set 30 now", 6},
      {U"[0-9]+", U"no digits", 0},
      {U"\\d", U"x1y", 2},
      {U"[^a]", U"aaa", 4},
      {U".", U"", 1},
      // alternation: any branch; in a sequence, one clause of all branches
      {U"one|two", U"a two", 3},
      {U"x(?:a|b)y", U"xby xy", 2},
      {U"x(?:a|b)y", U"xy", 0},
      {U"x?(?:abba|b)", U"abba", 3},  // a clause's last start: not its last end
      // optional pieces require nothing, repeated ones their text
      {U"ab?c", U"ac", 1},
      {U"(?:ab){0}c", U"c", 1},
      {U"a{0,}b", U"b", 1},
      {U"(?:ab)+", U"ba", 0},
      // assertions and lookaheads: what a lookahead looks at is not required
      {U"\\bam\\b", U"spam am", 6},
      {U"^ab", U"xab", 2},
      {U"a(?=b)", U"ac", 1},
      {U"a(?!b)", U"ab", 1},
      {U"(?=a)b", U"b", 1},
      // back-references may be empty; the group's own text is required
      {U"(a)\\1b", U"ab", 1},
      {U"(a|)\\1b", U"b", 1},
      // what may match the empty text may match anywhere
      {U"a*", U"bbb", 4},
      {U"(?:a|)", U"b", 2},
      {U"\\b", U"b", 2},
      {U"(?!a)", U"a", 2},
      // a set with no member never matches
      {U"[]a", U"aaa", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchEnd(c.pattern, c.text), c.end)
        << WideToUtf8(c.pattern) << " on \"" << WideToUtf8(c.text) << "\"";
  }
}

TEST(PatternFilter, UnsummarisedPatternsAreSearchedEverywhere) {
  PatternFilter filter;
  const regex::RuleSummary literal = regex::SummarizeEcmaScript(U"abc");
  filter.Add(nullptr);
  filter.Add(&literal);
  filter.Add(nullptr);
  filter.Build();
  std::vector<size_t> reach;
  std::vector<size_t> ends;
  filter.SearchEnds(U"xyz", reach, ends);
  EXPECT_EQ(ends, (std::vector<size_t>{4, 0, 4}));
  EXPECT_EQ(filter.filtered(), 1u);
}

// --- Generated patterns ----------------------------------------------------

using lumen::testing::Rng;

// Patterns rich in literal text, the filter's material, mixed with
// everything that must weaken it: classes, anchors, lookaheads,
// back-references, quantifiers that allow nothing.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  WString Pattern() {
    groups_ = 0;
    return Disjunction(0);
  }

  // A text over the characters the patterns use, sometimes with a pattern's
  // literal pieces in it.
  WString Text() {
    static const char32_t chars[] = U"abab  xy0天_A\n";
    WString s;
    const uint32_t length = rng_.Below(12);
    while (s.size() < length) {
      if (rng_.Chance(25)) {
        s += Literal();
      } else {
        s += chars[rng_.Below(sizeof chars / sizeof chars[0] - 1)];
      }
    }
    return s;
  }

 private:
  WString Literal() {
    static const char32_t* const literals[] = {U"a", U"b", U"ab", U"ba", U"abb",  U"x",
                                               U"y", U" ", U"0",  U"天", U"天气", U"xy"};
    return literals[rng_.Below(sizeof literals / sizeof literals[0])];
  }

  WString Atom(int depth) {
    static const char32_t* const others[] = {
        U".",   U"\\d",   U"\\w", U"\\s",     U"\\D", U"[ab]", U"[^a]", U"[0-9x]", U"[]",
        U"[^]", U"\\x61", U"\\.", U"\\u5929", U"^",   U"$",    U"\\b",  U"\\B"};
    const uint32_t pick = rng_.Below(100);
    if (pick < 50) return Literal();
    if (pick < 68) return others[rng_.Below(sizeof others / sizeof others[0])];
    if (pick < 74 && groups_ > 0) {
      return U"\\" + WString(1, static_cast<WChar>(U'1' + rng_.Below(groups_ < 3 ? groups_ : 3)));
    }
    if (depth >= 3) return Literal();
    static const char32_t* const opens[] = {U"(", U"(?:", U"(?:", U"(?=", U"(?!"};
    const WString open = opens[rng_.Below(5)];
    WString inner = Disjunction(depth + 1);
    if (open == U"(") ++groups_;  // closed after its content: a back-reference may name it
    return open + inner + U")";
  }

  WString Term(int depth) {
    WString atom = Atom(depth);
    const bool assertion = atom == U"^" || atom == U"$" || atom == U"\\b" || atom == U"\\B" ||
                           atom.rfind(U"(?=", 0) == 0 || atom.rfind(U"(?!", 0) == 0;
    if (assertion || !rng_.Chance(30)) return atom;
    static const char32_t* const quantifiers[] = {U"*",   U"+",    U"?",     U"{0}",  U"{1}",
                                                  U"{2}", U"{0,}", U"{1,2}", U"{0,1}"};
    atom += quantifiers[rng_.Below(sizeof quantifiers / sizeof quantifiers[0])];
    if (rng_.Chance(20)) atom += U'?';
    return atom;
  }

  WString Disjunction(int depth) {
    WString s;
    do {
      if (!s.empty() || rng_.Chance(5)) s += U'|';
      const uint32_t n = 1 + rng_.Below(4);
      for (uint32_t k = 0; k < n; ++k) s += Term(depth);
    } while (rng_.Chance(25));
    return s;
  }

  Rng rng_;
  uint32_t groups_ = 0;
};

// Every offset the filter leaves out, searched as the tagger would have:
// none may find a match.
TEST(PatternFilter, LeavesOutOnlySearchesThatFindNothing) {
  const bool sanitizer = std::getenv("LUMEN_SANITIZER_BUILD") != nullptr;
  const uint64_t seeds = sanitizer ? 4 : 16;
  constexpr int kPatternsPerFilter = 25;
  constexpr int kFiltersPerSeed = 40;
  constexpr int kTextsPerFilter = 12;
  size_t searched = 0;
  size_t leftOut = 0;
  size_t wholeTextsLeftOut = 0;
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    Generator generator(seed);
    for (int f = 0; f < kFiltersPerSeed; ++f) {
      // Many patterns in one filter, as the tagger holds them: shared
      // stretches and clauses.
      PatternFilter filter;
      std::vector<WString> patterns;
      std::vector<regex::CompiledRegex> compiled;
      while (patterns.size() < kPatternsPerFilter) {
        WString pattern = generator.Pattern();
        try {
          compiled.push_back(regex::CompiledRegex::CompileEcmaScript(pattern));
        } catch (const regex::RegexError&) {
          continue;
        }
        const regex::RuleSummary summary = regex::SummarizeEcmaScript(pattern);
        filter.Add(&summary);
        patterns.push_back(std::move(pattern));
      }
      filter.Build();
      std::vector<size_t> reach;
      std::vector<size_t> ends;
      for (int t = 0; t < kTextsPerFilter; ++t) {
        const WString text = generator.Text();
        filter.SearchEnds(text, reach, ends);
        ASSERT_EQ(ends.size(), patterns.size());
        for (size_t k = 0; k < patterns.size(); ++k) {
          ASSERT_LE(ends[k], text.size() + 1);
          if (ends[k] == 0) ++wholeTextsLeftOut;
          for (size_t p = ends[k]; p <= text.size(); ++p) {
            regex::MatchSpan match;
            ++leftOut;
            ASSERT_FALSE(compiled[k].Search(WStringView(text).substr(p), &match))
                << "pattern " << WideToUtf8(patterns[k]) << " on \"" << WideToUtf8(text)
                << "\" from offset " << p << " (left out from " << ends[k] << ") matches at "
                << p + match.start << " length " << match.end - match.start;
          }
          searched += ends[k];
        }
      }
    }
  }
  // The filter must have something to say for the test to mean anything
  // (with these seeds it leaves out about two searches in three).
  EXPECT_GT(leftOut, searched) << "left out " << leftOut << " of " << leftOut + searched;
  EXPECT_GT(wholeTextsLeftOut, 0u);
}

}  // namespace
}  // namespace lumen
