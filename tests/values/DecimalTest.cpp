#include <gtest/gtest.h>

#include "values/Decimal.h"

namespace lumen {
namespace {

Decimal D(std::string_view integer, std::string_view fraction = "", bool negative = false) {
  std::optional<Decimal> d = Decimal::FromDigits(integer, fraction, negative);
  EXPECT_TRUE(d.has_value()) << integer << "." << fraction;
  return d.value_or(Decimal());
}

std::string Text(const std::optional<Decimal>& d) { return d ? d->ToString() : "nothing"; }

TEST(Decimal, ArithmeticCarriesAndStaysExact) {
  const std::pair<std::string, std::string> cases[] = {
      {Text(D("999", "99").Plus(D("0", "01"))), "1000"},
      {Text(D("0", "1").Plus(D("0", "2"))), "0.3"},
      {Text(D("", "").Plus(D("5"))), "5"},
      {Text(D("0", "33").Times(60)), "19.8"},
      {Text(D("0", "5").Times(24)), "12"},
      {Text(D("99").Times(4294967295u)), "425201762205"},
      {Text(D("3", "5").Shifted(4)), "35000"},
      {Text(D("1", "25").Shifted(1)), "12.5"},
      {Text(D("12").Shifted(-3)), "0.012"},
      {Text(D("0").Shifted(1000)), "0"},
      {Text(D("1", "5", true).IntegerPart()), "-1"},
      {Text(D("1", "5", true).FractionPart()), "-0.5"},
      {Text(D("0", "", true)), "0"},
      {Text(D("0", "5", true).IntegerPart()), "0"},
      {Text(D("4").Negated()), "-4"},
      {Text(D("0").Negated()), "0"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(Decimal, RefusesWhatPassesTheDigitCap) {
  const std::string forty(kMaxValueDigits, '9');
  EXPECT_EQ(Text(Decimal::FromDigits(forty, "")), forty);
  EXPECT_EQ(Decimal::FromDigits(forty + "9", ""), std::nullopt);
  EXPECT_EQ(Decimal::FromDigits(forty, "1"), std::nullopt);
  EXPECT_EQ(D(forty).Plus(D("1")), std::nullopt);
  EXPECT_EQ(D(forty).Times(2), std::nullopt);
  EXPECT_EQ(D("1").Shifted(static_cast<int>(kMaxValueDigits)), std::nullopt);
  EXPECT_EQ(D("1").Shifted(-1'000'000), std::nullopt);
  EXPECT_EQ(Decimal::FromDigits("1a", ""), std::nullopt);
  EXPECT_EQ(Decimal::FromDigits("", "-1"), std::nullopt);
}

}  // namespace
}  // namespace lumen
