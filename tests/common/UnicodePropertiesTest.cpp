#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/UnicodeProperties.h"

namespace lumen {
namespace {

std::vector<WChar> Variants(WChar c) {
  WChar out[kMaxCaseVariants];
  const size_t n = CaseVariants(c, out);
  return std::vector<WChar>(out, out + n);
}

TEST(UnicodeProperties, SimpleCaseFoldingIsOneToOne) {
  const std::pair<WChar, WChar> cases[] = {
      {U'A', U'a'}, {U'a', U'a'},   {U'Ä', U'ä'},      {U'М', U'м'},
      {U'Σ', U'σ'}, {U'ς', U'σ'},   {U'\u212a', U'k'},  // the Kelvin sign
      {U'ſ', U's'}, {U'İ', U'İ'},                       // only a full folding: left alone
      {U'ẞ', U'ß'}, {U'𐐀', U'𐐨'},                       // Deseret, beyond the BMP
      {U'7', U'7'}, {U'中', U'中'},
  };
  for (const auto& [c, folded] : cases)
    EXPECT_EQ(SimpleCaseFold(c), folded) << std::hex << static_cast<uint32_t>(c);
}

TEST(UnicodeProperties, CaseVariantsAreEveryCodePointOfOneFolding) {
  EXPECT_EQ(Variants(U'k'), (std::vector<WChar>{U'K', U'k', U'\u212a'}));
  EXPECT_EQ(Variants(U'Σ'), (std::vector<WChar>{U'Σ', U'ς', U'σ'}));
  EXPECT_EQ(Variants(U's'), (std::vector<WChar>{U'S', U's', U'ſ'}));
  EXPECT_EQ(Variants(U'1'), (std::vector<WChar>{U'1'}));
  EXPECT_EQ(Variants(U'中'), (std::vector<WChar>{U'中'}));
}

TEST(UnicodeProperties, PunctuationSeparatorsAndControls) {
  for (WChar c : {U'.', U'?', U'!', U',', U' ', U'\t', U'\n', U'\0', U'。', U'？', U'、', U'«',
                  U'\u00a0', U'\u3000', U'\u2028', U'-', U'_', U'%'}) {
    EXPECT_TRUE(IsPunctuationSeparatorOrControl(c)) << std::hex << static_cast<uint32_t>(c);
  }
  for (WChar c : {U'a', U'Z', U'0', U'$', U'+', U'中', U'é', U'😀', U'\u200b'}) {
    EXPECT_FALSE(IsPunctuationSeparatorOrControl(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

// The list in the code against the character database it was taken from.
TEST(UnicodeProperties, WhiteSpaceIsThePropertyOfPropList) {
  std::ifstream in(std::string(LUMEN_UNICODE_DIR) + "/PropList.txt");
  ASSERT_TRUE(in) << LUMEN_UNICODE_DIR << "/PropList.txt";
  std::vector<bool> expected(0x110000, false);
  const std::regex line("^([0-9A-F]+)(\\.\\.([0-9A-F]+))? +; White_Space ");
  std::string text;
  size_t listed = 0;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    const unsigned long first = std::stoul(m[1].str(), nullptr, 16);
    const unsigned long last = m[3].matched ? std::stoul(m[3].str(), nullptr, 16) : first;
    for (unsigned long c = first; c <= last; ++c) expected[c] = true;
    listed += last - first + 1;
  }
  ASSERT_GT(listed, 20u);
  for (WChar c = 0; c < 0x110000; ++c) {
    ASSERT_EQ(IsWhiteSpace(c), expected[c]) << std::hex << static_cast<uint32_t>(c);
    // Trimming takes every white space at the ends: collapsing never
    // leaves one there.
    if (expected[c]) {
      EXPECT_TRUE(IsPunctuationSeparatorOrControl(c)) << std::hex << static_cast<uint32_t>(c);
    }
  }
}

// Word characters: letters, marks and digits of scripts written with
// spaces; range entries of UnicodeData.txt (Hangul syllables) included.
TEST(UnicodeProperties, WordCharacters) {
  for (WChar c : WStringView(U"aZ09éßжЖאب가힣\u0301\u0663")) {
    EXPECT_TRUE(IsWordCharacter(c)) << std::hex << static_cast<uint32_t>(c);
  }
  for (WChar c : WStringView(U" -'’.,_%\u00a0\u3000中台ひカไກកမ々😀")) {
    EXPECT_FALSE(IsWordCharacter(c)) << std::hex << static_cast<uint32_t>(c);
  }
  EXPECT_TRUE(IsWordLetter(U'é'));
  EXPECT_FALSE(IsWordLetter(U'5'));
  EXPECT_FALSE(IsWordLetter(U'中'));
  std::vector<uint8_t> edges;
  WordEdges(U"don't o' 'x TV台", edges);
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
  EXPECT_EQ(edges, expected);
}

}  // namespace
}  // namespace lumen
