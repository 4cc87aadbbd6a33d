// The readers on random text: never a throw, a crash or an unbounded walk,
// and every value they give in its canonical form.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "values/ValueReaders.h"
#include "values/ValueText.h"

namespace lumen {
namespace {

// Characters the grammars care about, so that random texts come near them,
// and a few they do not.
const WString kAlphabet =
    U"0123456789,.+-% abdefhilmnoprstuvwxyz"
    U"〇零一二两三四五六七八九十百千万亿点负分之个半小时钟秒天周月年又和"
    U"０５％－．\u3000Σé\U0001F600";
const std::vector<WString> kWords = {
    U"twenty", U"five", U"hundred", U"and", U"a",    U"half",   U"point", U"minus", U"thousand",
    U"dozen",  U"hour", U"minutes", U"per", U"cent", U"百分之", U"一百",  U"零",    U"小时"};

WString RandomText(std::mt19937& random) {
  WString text;
  const size_t pieces = random() % 12;
  for (size_t i = 0; i < pieces; ++i) {
    if (random() % 3 == 0) {
      text += kWords[random() % kWords.size()];
      text += U' ';
    } else {
      text += kAlphabet[random() % kAlphabet.size()];
    }
  }
  return text;
}

TEST(ValueReaders, NeverThrowOnRandomTextAndGiveCanonicalValues) {
  const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
  const std::regex duration(R"(P([0-9.]+[YMD])*(T([0-9.]+[HMS])+)?)");
  std::mt19937 random(20240611);
  int read[3] = {};
  for (int i = 0; i < 20000; ++i) {
    const WString text = RandomText(random);
    std::optional<std::string> values[3];
    ASSERT_NO_THROW({
      values[0] = ReadValue(ValueKind::kNumber, text);
      values[1] = ReadValue(ValueKind::kPercent, text);
      values[2] = ReadValue(ValueKind::kDuration, text);
    });
    for (int k = 0; k < 3; ++k) read[k] += values[k].has_value() ? 1 : 0;
    if (values[0]) {
      EXPECT_TRUE(std::regex_match(*values[0], number)) << *values[0];
      EXPECT_NE(*values[0], "-0");
    }
    if (values[1]) {
      EXPECT_TRUE(std::regex_match(*values[1], number)) << *values[1];
    }
    if (values[2]) {
      EXPECT_TRUE(std::regex_match(*values[2], duration)) << *values[2];
      EXPECT_NE(*values[2], "P");
    }
  }
  // The texts come near enough to the grammars for each reader to give
  // values, or the checks above would check nothing.
  for (int k = 0; k < 3; ++k) EXPECT_GT(read[k], 0) << k;
}

TEST(ValueReaders, LongTextsReadAsNothing) {
  const WString digits(kMaxValueTextLength + 1, U'1');
  const WString words = [] {
    WString w;
    while (w.size() <= kMaxValueTextLength) w += U"twenty five ";
    return w;
  }();
  for (const WString& text : {digits, words, WString(100'000, U'九')}) {
    EXPECT_EQ(ReadValue(ValueKind::kNumber, text), std::nullopt);
    EXPECT_EQ(ReadValue(ValueKind::kPercent, text), std::nullopt);
    EXPECT_EQ(ReadValue(ValueKind::kDuration, text), std::nullopt);
  }
}

}  // namespace
}  // namespace lumen
