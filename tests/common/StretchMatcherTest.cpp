// The stretch matcher shared by the tagger's StretchAutomaton and the
// parser's StretchSet: generated stretches and texts, every occurrence
// checked against a plain search, through the automaton and through the
// trie walk it falls back to when the table would be too large (a walk the
// real configurations and the other tests never reach), exact and folded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Utf8.h"
#include "regex/CaseFolding.h"
#include "regex/StretchMatcher.h"
#include "support/Rng.h"

namespace lumen {
namespace {

using regex::CaseMatching;
using regex::StretchMatcher;
using Occurrence = std::pair<size_t, uint32_t>;  // (offset of the last character, id)

// Cased letters (one with three variants), a character beyond the BMP with
// a case variant, one without, and characters no stretch has.
constexpr WChar kStretchAlphabet[] = {U'a', U'b', U'A', U'k', U'\u212a', U'σ',
                                      U'Σ', U'𐐀', U'😀', U' ', U'中'};
constexpr WChar kTextOnly[] = {U'B', U'K', U'ς', U'𐐨', U'x', U'🙂'};

WString Word(testing::Rng& rng, size_t maxLength, bool forText) {
  WString word(1 + rng.Below(static_cast<uint32_t>(maxLength)), U'a');
  for (WChar& c : word) {
    c = forText && rng.Chance(20) ? kTextOnly[rng.Below(std::size(kTextOnly))]
                                  : kStretchAlphabet[rng.Below(std::size(kStretchAlphabet))];
  }
  return word;
}

// Every occurrence of every stretch, by comparing at each offset.
std::vector<Occurrence> PlainSearch(const std::vector<WString>& stretches,
                                    const std::vector<uint32_t>& ids, WString text,
                                    CaseMatching caseMatching) {
  std::vector<Occurrence> found;
  std::set<uint32_t> seen;
  if (caseMatching == CaseMatching::kFolded) text = regex::FoldText(text);
  for (size_t n = 0; n < stretches.size(); ++n) {
    if (!seen.insert(ids[n]).second) continue;
    const WString stretch =
        caseMatching == CaseMatching::kFolded ? regex::FoldText(stretches[n]) : stretches[n];
    for (size_t at = text.find(stretch); at != WString::npos; at = text.find(stretch, at + 1)) {
      found.emplace_back(at + stretch.size() - 1, ids[n]);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<Occurrence> Scanned(const StretchMatcher& matcher, WStringView text) {
  std::vector<Occurrence> found;
  matcher.Scan(text, [&](size_t end, uint32_t id) { found.emplace_back(end, id); });
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<Occurrence> ScannedByState(const StretchMatcher& matcher, WStringView text) {
  std::vector<Occurrence> found;
  matcher.ScanStates(text, [&](size_t end, size_t state) {
    EXPECT_FALSE(matcher.Ending(state).empty()) << "state " << state << " at " << end;
    for (uint32_t id : matcher.Ending(state)) found.emplace_back(end, id);
  });
  std::sort(found.begin(), found.end());
  return found;
}

TEST(StretchMatcher, SameTextSameId) {
  StretchMatcher exact;
  EXPECT_EQ(exact.Add(U"ab"), 0u);
  EXPECT_EQ(exact.Add(U"AB"), 1u);
  EXPECT_EQ(exact.Add(U"ab"), 0u);
  StretchMatcher folded(CaseMatching::kFolded);
  EXPECT_EQ(folded.Add(U"ab"), 0u);
  EXPECT_EQ(folded.Add(U"AB"), 0u);
  EXPECT_EQ(folded.Add(U"\u212a"), 1u);
  EXPECT_EQ(folded.Add(U"k"), 1u);
  EXPECT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded.length(0), 2u);
}

TEST(StretchMatcher, NoStretchesFindNothing) {
  StretchMatcher matcher;
  matcher.Build();
  EXPECT_TRUE(Scanned(matcher, U"abc").empty());
}

TEST(StretchMatcher, AutomatonAndTrieWalkFindEveryOccurrence) {
  testing::Rng rng(11);
  for (int round = 0; round < 300; ++round) {
    const CaseMatching caseMatching = round % 2 == 0 ? CaseMatching::kExact : CaseMatching::kFolded;
    StretchMatcher automaton(caseMatching);
    StretchMatcher walk(caseMatching);
    std::vector<WString> stretches;
    std::vector<uint32_t> ids;
    const size_t count = 1 + rng.Below(12);
    for (size_t n = 0; n < count; ++n) {
      stretches.push_back(Word(rng, 4, false));
      ids.push_back(automaton.Add(stretches.back()));
      ASSERT_EQ(walk.Add(stretches.back()), ids.back());
    }
    automaton.Build();
    walk.Build(0);  // any table is too large
    for (int t = 0; t < 10; ++t) {
      const WString text = Word(rng, 30, true);
      const std::vector<Occurrence> expected = PlainSearch(stretches, ids, text, caseMatching);
      const std::string where =
          "round " + std::to_string(round) + " text \"" + WideToUtf8(text) + "\"";
      EXPECT_EQ(Scanned(automaton, text), expected) << "automaton, " << where;
      EXPECT_EQ(ScannedByState(automaton, text), expected) << "automaton by state, " << where;
      EXPECT_EQ(Scanned(walk, text), expected) << "trie walk, " << where;
      EXPECT_EQ(ScannedByState(walk, text), expected) << "trie walk by state, " << where;
    }
  }
}

}  // namespace
}  // namespace lumen
