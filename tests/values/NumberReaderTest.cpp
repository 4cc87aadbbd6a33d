#include <gtest/gtest.h>

#include <string>

#include "values/NumberReader.h"
#include "values/ValueCases.h"

namespace lumen {
namespace {

void ExpectNumbers(const std::vector<testing::ValueCase>& cases) {
  testing::ExpectValues(ValueKind::kNumber, cases);
}

TEST(ReadNumber, Digits) {
  ExpectNumbers({
      {"0", "0"},
      {"25", "25"},
      {"007", "7"},
      {"1,000", "1000"},
      {"12,345,678", "12345678"},
      {"0.5", "0.5"},
      {".5", "0.5"},
      {"2.50", "2.5"},
      {"3.0", "3"},
      {"-4", "-4"},
      {"+3", "3"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"1,000.25", "1000.25"},
      {" 42 ", "42"},
      // Fullwidth digits, sign and point; the minus sign U+2212.
      {"２５", "25"},
      {"－１２．５", "-12.5"},
      {"\u22127", "-7"},
      // Decimals exactly as written, whatever binary floating point makes of them.
      {"0.1", "0.1"},
      {"9007199254740993", "9007199254740993"},
      {"123456789012345678901234567890.1234567891", "123456789012345678901234567890.1234567891"},
      // Malformed.
      {"", nullptr},
      {"   ", nullptr},
      {"1,00,0", nullptr},
      {"1000,000", nullptr},
      {",100", nullptr},
      {"1,", nullptr},
      {"1.", nullptr},
      {".", nullptr},
      {"-", nullptr},
      {"+-1", nullptr},
      {"1.2.3", nullptr},
      {"1e5", nullptr},
      {"12a", nullptr},
      // Past 40 digits; leading and trailing zeros do not count.
      {"12345678901234567890123456789012345678901", nullptr},
      {"00000000000000000000000000000000000000000001.5000000000000000000000000000", "1.5"},
  });
}

TEST(ReadNumber, EnglishWords) {
  ExpectNumbers({
      {"zero", "0"},
      {"one", "1"},
      {"Seven", "7"},
      {"TWELVE", "12"},
      {"twenty", "20"},
      {"twenty five", "25"},
      {"twenty-five", "25"},
      {"ninety nine", "99"},
      {"a hundred", "100"},
      {"one hundred", "100"},
      {"three hundred and two", "302"},
      {"three hundred two", "302"},
      {"a hundred and one", "101"},
      {"twelve hundred", "1200"},
      {"a thousand", "1000"},
      {"one thousand two hundred", "1200"},
      {"one thousand and five", "1005"},
      {"two million three hundred thousand", "2300000"},
      {"nine hundred ninety nine billion nine hundred ninety nine million nine hundred ninety "
       "nine thousand nine hundred ninety nine",
       "999999999999"},
      {"a million", "1000000"},
      {"two point five", "2.5"},
      {"zero point zero five", "0.05"},
      {"three point one four", "3.14"},
      {"minus four", "-4"},
      {"negative twenty", "-20"},
      {"plus three", "3"},
      {"minus zero", "0"},
      {"a dozen", "12"},
      {"two dozen", "24"},
      {"half", "0.5"},
      {"a half", "0.5"},
      {"one and a half", "1.5"},
      {"two and a half", "2.5"},
      // Digits with a scale word.
      {"2 million", "2000000"},
      {"1.5 thousand", "1500"},
      {"minus 4", "-4"},
      // Malformed.
      {"twenty bananas", nullptr},
      {"a", nullptr},
      {"and", nullptr},
      {"hundred", nullptr},
      {"thousand", nullptr},
      {"one two", nullptr},
      {"five twenty", nullptr},
      {"twenty twenty", nullptr},
      {"eleven five", nullptr},
      {"one hundred hundred", nullptr},
      {"one thousand two million", nullptr},
      {"one thousand thousand", nullptr},
      {"one thousand twelve hundred", nullptr},
      {"one hundred and", nullptr},
      {"two point", nullptr},
      {"point five", nullptr},
      {"zero zero", nullptr},
      {"minus", nullptr},
      {"minus minus four", nullptr},
      {"four minus", nullptr},
      {"one a hundred", nullptr},
      {"twenty - - five", nullptr},
  });
}

TEST(ReadNumber, ChineseNumerals) {
  ExpectNumbers({
      {"零", "0"},
      {"〇", "0"},
      {"一", "1"},
      {"两", "2"},
      {"十", "10"},
      {"十五", "15"},
      {"二十", "20"},
      {"二十五", "25"},
      {"一百", "100"},
      {"一百零五", "105"},
      {"一百一十", "110"},
      {"一百五", "150"},
      {"两千", "2000"},
      {"两千五", "2500"},
      {"一千零一十", "1010"},
      {"一千零十", "1010"},
      {"三万五千", "35000"},
      {"三万五", "35000"},
      {"十万", "100000"},
      {"一万零五", "10005"},
      {"一亿", "100000000"},
      {"三亿零五万", "300050000"},
      {"一万亿", "1000000000000"},
      {"三万五千亿", "3500000000000"},
      {"九千九百九十九万九千九百九十九亿九千九百九十九万九千九百九十九", "9999999999999999"},
      {"负四", "-4"},
      {"二点五", "2.5"},
      {"零点五", "0.5"},
      {"三点一四", "3.14"},
      {"二〇二五", "2025"},
      {"一一", "11"},
      {"萬", nullptr},
      {"兩萬", "20000"},
      // Mixed with digits.
      {"3万", "30000"},
      {"３万", "30000"},
      {"12万5千", "125000"},
      {"3.5万", "35000"},
      {"1.2亿", "120000000"},
      {"2千万", "20000000"},
      {"二点5", "2.5"},
      // Malformed.
      {"百", nullptr},
      {"百分", nullptr},
      {"万", nullptr},
      {"点五", nullptr},
      {"二点", nullptr},
      {"二点两", nullptr},
      {"十两", nullptr},
      {"一百零", nullptr},
      {"一百千", nullptr},
      {"二十三十", nullptr},
      {"一万一万", nullptr},
      {"一亿一亿", nullptr},
      {"亿万", nullptr},
      {"负", nullptr},
      {"负负四", nullptr},
      {"三个", nullptr},
      {"12345万", "123450000"},
      {"3千12万", nullptr},
      {"3万25", nullptr},
  });
}

// Forms read since numbers tag themselves (builtins), and the white space
// of Unicode between words.
TEST(ReadNumber, SpokenFormsAndWhiteSpace) {
  ExpectNumbers({
      {"two point five million", "2500000"},
      {"one point two thousand", "1200"},
      {"half a dozen", "6"},
      {"1 and a half", "1.5"},
      {"1万5000", "15000"},
      {"1万0500", "10500"},
      {"3万5", "35000"},
      {"twenty\u205Ffive", "25"},
      {"twenty\u2028five", "25"},
      {"twenty\u3000five", "25"},
      // Still nothing.
      {"1.5 and a half", nullptr},
      {"1万50000", nullptr},
      {"2亿3000", nullptr},
      {"point five million", nullptr},
  });
}
}  // namespace
}  // namespace lumen
