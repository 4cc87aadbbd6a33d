#include <gtest/gtest.h>

#include <vector>

#include "parser/TaggedQueryHash.h"

namespace lumen {
namespace {

// A tagged query's hash from the query's stretches and the placeholders is
// the hash of the text written out.
TEST(PolynomialHash, PiecesGiveTheHashOfTheWholeText) {
  const WString query = U"play yesterday by the beatles";
  PolynomialHash hash;
  hash.Reset(query);
  struct Case {
    size_t start;
    size_t length;
    const char32_t* name;
  };
  const std::vector<std::vector<Case>> combinations = {
      {},
      {{5, 9, U"song"}},
      {{5, 9, U"song"}, {18, 11, U"artist"}},
      {{0, 4, U"verb"}, {4, 1, U""}},
      {{0, 29, U"all"}},
  };
  for (const auto& tags : combinations) {
    WString written;
    uint64_t h = 0;
    size_t p = 0;
    for (const Case& tag : tags) {
      written += query.substr(p, tag.start - p) + U"<" + tag.name + U">";
      h = PolynomialHash::Append(h, hash.Span(p, tag.start), hash.Power(tag.start - p));
      const PolynomialHash::Piece piece = PolynomialHash::Placeholder(tag.name);
      EXPECT_EQ(piece.length, WStringView(tag.name).size() + 2);
      h = PolynomialHash::Append(h, piece.hash, piece.power);
      p = tag.start + tag.length;
    }
    written += query.substr(p);
    h = PolynomialHash::Append(h, hash.Span(p, query.size()), hash.Power(query.size() - p));
    EXPECT_EQ(h, PolynomialHash::Of(written));
  }
}

TEST(HashSet64, HoldsWhatItWasBuiltFrom) {
  HashSet64 empty;
  empty.Build({});
  EXPECT_FALSE(empty.Contains(0));
  std::vector<uint64_t> hashes = {0, 1, 42, ~uint64_t{0}};
  for (uint64_t i = 0; i < 100; ++i) hashes.push_back(i * 0x9e3779b97f4a7c15ull);
  HashSet64 set;
  set.Build(hashes);
  for (uint64_t h : hashes) EXPECT_TRUE(set.Contains(h)) << h;
  EXPECT_FALSE(set.Contains(43));
  EXPECT_FALSE(set.Contains(7 * 0x9e3779b97f4a7c15ull + 1));
}

}  // namespace
}  // namespace lumen
