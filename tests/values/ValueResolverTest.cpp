#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "values/ValueResolver.h"

namespace lumen {
namespace {

std::optional<std::string> Value(const char* v) {
  return v == nullptr ? std::nullopt : std::optional<std::string>(v);
}

const ValueMap kValues = {
    {"area",
     {{U"lounge", "living room"},
      {U"sitting room", "living room"},
      {U"Den", "study"},
      {U"den", "den"},
      {U"Σ", "sigma"}}},
    {"amount", {{U"a few", "3"}}},
    {"城市", {{U"京", "北京"}}},
};
const ValueKindMap kKinds = {
    {"amount", ValueKind::kNumber},
    {"share", ValueKind::kPercent},
    {"timer", ValueKind::kDuration},
};

struct ResolveCase {
  const char* tag;
  const char* text;
  const char* caseSensitive;    // the value with caseInsensitive off
  const char* caseInsensitive;  // and on
};

TEST(ValueResolver, SynonymsFirstThenTheKind) {
  const ValueResolver exact(kValues, kKinds, MatchOptions{});
  const ValueResolver folded(kValues, kKinds, MatchOptions{true, false, false});
  const ResolveCase cases[] = {
      {"area", "lounge", "living room", "living room"},
      {"area", "sitting room", "living room", "living room"},
      {"area", "Lounge", nullptr, "living room"},
      {"area", "LOUNGE", nullptr, "living room"},
      // The exact word wins over one that only folds the same; among those,
      // the first in code-point order ("Den" before "den").
      {"area", "Den", "study", "study"},
      {"area", "den", "den", "den"},
      {"area", "DEN", nullptr, "study"},
      {"area", "ς", nullptr, "sigma"},
      // Neither trimming nor whitespace collapsing touches a slot's text.
      {"area", " lounge", nullptr, nullptr},
      {"area", "sitting  room", nullptr, nullptr},
      {"area", "kitchen", nullptr, nullptr},
      {"城市", "京", "北京", "北京"},
      // A synonym before the reader; the reader for the rest.
      {"amount", "a few", "3", "3"},
      {"amount", "A Few", nullptr, "3"},
      {"amount", "twenty five", "25", "25"},
      {"amount", "Twenty Five", "25", "25"},
      {"amount", "twenty bananas", nullptr, nullptr},
      {"share", "50%", "50", "50"},
      {"timer", "half an hour", "PT30M", "PT30M"},
      {"timer", "lounge", nullptr, nullptr},
      // A tag with neither values nor a kind, a text of another tag's word.
      {"other", "lounge", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const ResolveCase& c : cases) {
    const WString text = Utf8ToWide(c.text);
    EXPECT_EQ(exact.Resolve(c.tag, text), Value(c.caseSensitive)) << c.tag << " " << c.text;
    EXPECT_EQ(folded.Resolve(c.tag, text), Value(c.caseInsensitive)) << c.tag << " " << c.text;
  }
}

TEST(ValueResolver, FromAConfigurationAndItsSlots) {
  const NluConfigPtr config = ParseConfigJson(R"({
    "options": {"caseInsensitive": true},
    "vocabMap": {"area": ["lounge", "kitchen"]},
    "regexVocabMap": {"minutes": ["\\d+ minutes"]},
    "values": {"area": {"lounge": "living room"}},
    "valueKinds": {"minutes": "duration", "area": "number"}
  })");
  ASSERT_NE(config, nullptr);
  const ValueResolver resolver(*config);
  EXPECT_FALSE(resolver.empty());
  const std::vector<Tag> slots = {
      {"area", U"Lounge", 0, 6},
      {"area", U"kitchen", 7, 7},
      {"minutes", U"10 minutes", 15, 10},
      {"unknown", U"10", 26, 2},
  };
  EXPECT_EQ(ResolveSlots(resolver, slots),
            (std::vector<std::optional<std::string>>{"living room", std::nullopt, "PT10M",
                                                     std::nullopt}));
  EXPECT_TRUE(ResolveSlots(resolver, {}).empty());
}

TEST(ValueResolver, EmptyResolvesNothing) {
  const ValueResolver none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.Resolve("amount", U"5"), std::nullopt);
  const NluConfigPtr config = ParseConfigJson(R"({"vocabMap": {"a": ["5"]}})");
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(ValueResolver(*config).empty());
}

}  // namespace
}  // namespace lumen
