#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>
#include <vector>

#include "config/WordSet.h"

namespace lumen {
namespace {

std::vector<WString> Held(const WordSet& words) {
  return std::vector<WString>(words.begin(), words.end());
}

std::vector<WString> Held(const std::set<WString>& words) {
  return std::vector<WString>(words.begin(), words.end());
}

// Inserted in every order, with repeats, the words read as a std::set of
// the same words does: ascending code points (one beyond 16 bits
// included), each once, the empty word first.
TEST(WordSet, ReadsAsAnOrderedSetOfTheSameWords) {
  const std::vector<std::vector<WString>> cases = {
      {},
      {U"b", U"a", U"b", U"a"},
      {U"a", U"b", U"c", U"c"},  // in order already, the last repeated
      {U"ab", U"a", U"", U"abc", U"", U"b"},
      {U"\U0001F600", U"\uFFFF", U"z", U"\U0001F600x", U"Z"},
  };
  for (const auto& list : cases) {
    WordSet words;
    for (const WString& w : list) words.insert(w);
    const std::set<WString> expected(list.begin(), list.end());
    EXPECT_EQ(words.size(), expected.size());
    EXPECT_EQ(Held(words), Held(expected));
    for (const WString& w : list) EXPECT_TRUE(words.contains(w));
    EXPECT_FALSE(words.contains(U"q"));
    EXPECT_EQ(words.find(U"q"), words.end());
  }

  std::mt19937 rng(7);
  WordSet words;
  std::set<WString> expected;
  for (int i = 0; i < 5000; ++i) {
    WString w(1 + rng() % 4, U'a');
    for (WChar& c : w) c = static_cast<WChar>(U'a' + rng() % 3);
    words.insert(w);
    expected.insert(w);
    if (i % 997 == 0) {
      EXPECT_EQ(words.size(), expected.size());  // sorted midway, then grown
    }
  }
  EXPECT_EQ(Held(words), Held(expected));
}

TEST(WordSet, CopiesMovesAndComparesByItsWords) {
  WordSet words;
  words.insert(U"b");
  words.insert(U"a");  // unsorted until read
  const WordSet copy = words;
  EXPECT_EQ(copy, (WordSet{U"a", U"b"}));
  WordSet moved = std::move(words);
  EXPECT_EQ(moved, copy);
  EXPECT_FALSE(moved == WordSet{U"a"});
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved = copy;
  EXPECT_EQ(Held(moved), (std::vector<WString>{U"a", U"b"}));
}

// A set filled out of order is sorted by its first read; a configuration
// is read on many threads at once (the thread sanitizer checks this).
TEST(WordSet, TheFirstReadMayComeFromManyThreadsAtOnce) {
  WordSet words;
  for (int i = 200; i > 0; --i) words.insert(WString(static_cast<size_t>(i % 50 + 1), U'x'));
  const WordSet& shared = words;
  std::vector<std::thread> readers;
  std::vector<size_t> sizes(4);
  for (size_t t = 0; t < sizes.size(); ++t) {
    readers.emplace_back([&, t] { sizes[t] = shared.contains(U"xx") ? shared.size() : 0; });
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(sizes, std::vector<size_t>(4, 50));
}

}  // namespace
}  // namespace lumen
