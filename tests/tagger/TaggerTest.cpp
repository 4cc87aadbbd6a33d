#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "support/CaptureOutput.h"
#include "support/TagText.h"
#include "tagger/Tagger.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;
using lumen::testing::Describe;

struct TagCase {
  const char* label;
  VocabMap vocabs;
  RegexVocabMap regexVocabs;
  std::string query;
  std::string expected;
};

TEST(TaggerProcess, FindingsInTheirOrder) {
  const TagCase cases[] = {
      {"empty query", {{"w", {U"a"}}}, {}, "", ""},
      {"vocabularies by name, then start, then length",
       {{"word", {U"天", U"天气"}}, {"city", {U"北京"}}},
       {},
       "北京天气",
       "(city,北京,0,2)(word,天,2,1)(word,天气,2,2)"},
      {"a word twice and in two vocabularies",
       {{"a", {U"ab"}}, {"b", {U"ab", U"b"}}},
       {},
       "abab",
       "(a,ab,0,2)(a,ab,2,2)(b,ab,0,2)(b,b,1,1)(b,ab,2,2)(b,b,3,1)"},
      {"vocabulary tags before pattern tags of the same name",
       {{"n", {U"3"}}},
       {{"n", {U"\\d+"}}},
       "3个和12个",
       "(n,3,0,1)(n,3,0,1)(n,12,3,2)"},
      {"first alternative wins, search resumes after the match",
       {},
       {{"t", {U"天|天气"}}},
       "天气",
       "(t,天,0,1)"},
      {"each search starts a text of its own",
       {},
       {{"d", {U"^\\d"}}},
       "123",
       "(d,1,0,1)(d,2,1,1)(d,3,2,1)"},
      {"matches of two patterns may overlap",
       {},
       {{"p", {U"ab", U"b."}}},
       "abc",
       "(p,ab,0,2)(p,bc,1,2)"},
      {"empty matches make no tag", {}, {{"e", {U"x*"}}}, "axxb", "(e,xx,1,2)"},
      {"code points above U+FFFF count once",
       {{"e", {U"\U0001F600"}}},
       {{"w", {U"b+"}}},
       "\xF0\x9F\x98\x80"
       "bb",
       "(e,\xF0\x9F\x98\x80,0,1)(w,bb,1,2)"},
      {"an empty word never tags", {{"v", {U""}}}, {}, "abc", ""},
      {"case-sensitive", {{"v", {U"Play"}}}, {}, "play", ""},
  };
  for (const auto& c : cases) {
    Tagger tagger;
    CaptureOutput([&] { tagger.Init(c.vocabs, c.regexVocabs, {}); });
    int32_t code = 0;
    auto result = tagger.Process(c.query.c_str(), code);
    ASSERT_TRUE(result.has_value()) << c.label;
    EXPECT_EQ(code, 0) << c.label;
    EXPECT_EQ(Describe(result->slots), c.expected) << c.label;
    EXPECT_EQ(result->version, 0);
    EXPECT_TRUE(result->intent.empty());
    EXPECT_TRUE(result->query.empty());
  }
}

TEST(TaggerProcess, InvalidUtf8FailsWithMinusOne) {
  Tagger tagger;
  CaptureOutput([&] { tagger.Init({{"w", {U"a"}}}, {}, {}); });
  int32_t code = 0;
  std::optional<IntentResult> result;
  auto out = CaptureOutput([&] { result = tagger.Process("a\xE5\x8C", code); });
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(code, -1);
  EXPECT_EQ(out.err, "tagger process exception!\n");
  // The tagger serves the next query normally.
  code = 0;
  result = tagger.Process("a", code);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->slots.size(), 1u);
}

TEST(TaggerInit, RecordsLongestWordsAndPrintsBuildLines) {
  Tagger tagger;
  bool ok = false;
  auto out = CaptureOutput([&] {
    ok = tagger.Init({{"a", {U"天", U"天气预报"}}, {"b", {U"ab", U"abc"}}, {"e", {}}},
                     {{"num", {U"\\d+"}}, {"none", {}}}, {});
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(tagger.vocabMaxLength(),
            (std::map<std::string, uint32_t>{{"a", 4}, {"b", 3}, {"e", 0}}));
  EXPECT_EQ(out.out, "3333333333333333333333333\nnew regex:\\d+\npattern:\\d+\n");
  EXPECT_EQ(tagger.compiledRegexVocab().at("num").size(), 1u);
  EXPECT_TRUE(tagger.compiledRegexVocab().at("none").empty());
}

TEST(TaggerInit, FailedExpansionLeavesVocabularyTagsOnly) {
  Tagger tagger;
  bool ok = true;
  CaptureOutput([&] {
    ok = tagger.Init({{"w", {U"ab"}}}, {{"a", {U"b"}}, {"z", {U"${undefined}"}}}, {});
  });
  EXPECT_FALSE(ok);
  int32_t code = 0;
  auto result = tagger.Process("ab", code);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(Describe(result->slots), "(w,ab,0,2)");
}

TEST(TaggerInit, PatternThatDoesNotCompileIsLeftOutAndNamed) {
  Tagger tagger;
  bool ok = true;
  auto out = CaptureOutput([&] {
    ok = tagger.Init({}, {{"good", {U"b"}}, {"mixed", {U"(", U"c"}}}, {});
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.err.find("\"mixed\""), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("\"(\""), std::string::npos) << out.err;
  EXPECT_EQ(out.out,
            "3333333333333333333333333\nnew regex:b\nnew regex:(\nnew regex:c\n"
            "pattern:b\npattern:(\npattern:c\n");
  int32_t code = 0;
  auto result = tagger.Process("bc", code);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(Describe(result->slots), "(good,b,0,1)(mixed,c,1,1)");
}

// The one-index vocabulary pass against the plain per-vocabulary probe of
// every (start, length) in each word set.
std::vector<Tag> PlainVocabularyPass(const VocabMap& vocabs, const WString& query) {
  std::vector<Tag> tags;
  for (const auto& [name, words] : vocabs) {
    size_t longest = 0;
    for (WStringView w : words) longest = std::max(longest, w.size());
    for (size_t s = 0; s < query.size(); ++s) {
      for (size_t k = 1; k <= longest && s + k <= query.size(); ++k) {
        if (words.count(query.substr(s, k))) {
          tags.push_back(
              Tag{name, query.substr(s, k), static_cast<uint32_t>(s), static_cast<int32_t>(k)});
        }
      }
    }
  }
  return tags;
}

TEST(VocabularyIndex, AgreesWithThePlainPassOnRandomInput) {
  std::mt19937 rng(20261222);
  const WChar alphabet[] = {U'a', U'b', U'c', U'北', U'京', U'天', U'\U0001F600', U'\U0010FFFF'};
  auto randomText = [&](size_t maxLength) {
    WString text;
    const size_t length = rng() % (maxLength + 1);
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[rng() % 8]);
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    VocabMap vocabs;
    const int vocabCount = 1 + static_cast<int>(rng() % 5);
    for (int v = 0; v < vocabCount; ++v) {
      auto& words = vocabs["v" + std::to_string(rng() % 7)];
      const int wordCount = static_cast<int>(rng() % 6);
      for (int w = 0; w < wordCount; ++w) words.insert(randomText(4));
    }
    VocabularyIndex index(vocabs);
    std::vector<uint32_t> nameIds(index.names().size());
    std::iota(nameIds.begin(), nameIds.end(), 0u);
    for (int q = 0; q < 10; ++q) {
      const WString query = randomText(12);
      std::vector<TagSpan> spans;
      QueryBudget budget;
      index.Tag(query, nameIds, kMaxTagsPerQuery, spans, budget);
      std::vector<Tag> tags;
      for (const TagSpan& t : spans) {
        tags.push_back(Tag{index.names()[t.name],
                           query.substr(t.start, static_cast<size_t>(t.length)), t.start,
                           t.length});
      }
      ASSERT_EQ(Describe(tags), Describe(PlainVocabularyPass(vocabs, query)))
          << "query " << WideToUtf8(query);
    }
  }
}

// Every word the public walk spells out, with its vocabulary: the interface
// a search of its own (an edit-distance walk) relies on.
std::set<std::pair<WString, uint32_t>> WordsByWalking(const VocabularyIndex& index) {
  std::set<std::pair<WString, uint32_t>> words;
  if (index.empty()) return words;
  std::vector<std::pair<uint32_t, WString>> stack = {{VocabularyIndex::kRoot, WString()}};
  while (!stack.empty()) {
    auto [node, prefix] = std::move(stack.back());
    stack.pop_back();
    EXPECT_TRUE(index.IsLeaf(node) || index.Tail(node).empty());
    const WString word = prefix + WString(index.Tail(node));
    for (uint32_t vocab : index.Vocabs(node)) words.emplace(word, vocab);
    for (uint32_t child = index.FirstChild(node); child < index.EndChild(node); ++child) {
      if (child > index.FirstChild(node)) {
        EXPECT_LT(index.Label(child - 1), index.Label(child));
      }
      EXPECT_EQ(index.Child(node, index.Label(child)), child);
      stack.emplace_back(child, prefix + index.Label(child));
    }
  }
  return words;
}

TEST(VocabularyIndex, TheWalkSpellsEveryWordAsTheIndexHoldsIt) {
  std::mt19937 rng(20270104);
  const WChar alphabet[] = {U'a', U'B', U'b', U' ', U'\t', U'天', U'\U0001F600', U'\u0130'};
  struct Mode {
    regex::CaseMatching caseMatching;
    bool collapse;
  };
  for (const Mode mode :
       {Mode{regex::CaseMatching::kExact, false}, Mode{regex::CaseMatching::kFolded, false},
        Mode{regex::CaseMatching::kFolded, true}}) {
    for (int round = 0; round < 100; ++round) {
      VocabMap vocabs;
      for (int v = 0, count = 1 + static_cast<int>(rng() % 4); v < count; ++v) {
        auto& words = vocabs["v" + std::to_string(rng() % 5)];
        for (int w = 0, n = static_cast<int>(rng() % 7); w < n; ++w) {
          WString word;
          for (size_t i = 0, length = rng() % 6; i < length; ++i) word += alphabet[rng() % 8];
          words.insert(word);
        }
      }
      const VocabularyIndex index(vocabs, mode.caseMatching, mode.collapse);
      std::set<std::pair<WString, uint32_t>> expected;
      uint32_t vocab = 0;
      for (const auto& [name, words] : vocabs) {
        for (WStringView word : words) {
          if (word.empty()) continue;
          WString key;
          for (size_t i = 0; i < word.size(); ++i) {
            const bool space = IsWhiteSpace(word[i]);
            if (!mode.collapse || !space) {
              key += word[i];
            } else if (i == 0 || !IsWhiteSpace(word[i - 1])) {
              key += U' ';
            }
          }
          if (mode.caseMatching == regex::CaseMatching::kFolded) key = regex::FoldText(key);
          expected.emplace(key, vocab);
        }
        ++vocab;
      }
      ASSERT_EQ(WordsByWalking(index), expected) << "round " << round;
      EXPECT_EQ(index.empty(), expected.empty());
      // Every array at its exact size: a node's label and three offsets
      // (one more for the end), each word end's vocabulary, each tail's
      // characters.
      size_t vocabCount = 0;
      size_t tailCharacters = 0;
      for (uint32_t n = 0; n < index.NodeCount(); ++n) {
        vocabCount += index.Vocabs(n).size();
        tailCharacters += index.Tail(n).size();
      }
      EXPECT_EQ(index.MemoryBytes(), index.NodeCount() * 4u + (index.NodeCount() + 1) * 12u +
                                         vocabCount * 4 + tailCharacters * 4);
    }
  }
}

}  // namespace
}  // namespace lumen
