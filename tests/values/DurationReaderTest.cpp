#include <gtest/gtest.h>

#include "values/ValueCases.h"

namespace lumen {
namespace {

void ExpectDurations(const std::vector<testing::ValueCase>& cases) {
  testing::ExpectValues(ValueKind::kDuration, cases);
}

TEST(ReadDuration, English) {
  ExpectDurations({
      {"10 minutes", "PT10M"},
      {"1 minute", "PT1M"},
      {"10min", "PT10M"},
      {"30 s", "PT30S"},
      {"90 seconds", "PT90S"},  // as said, not PT1M30S
      {"an hour", "PT1H"},
      {"An Hour", "PT1H"},
      {"two hours", "PT2H"},
      {"twenty-five minutes", "PT25M"},
      {"1 hour 20 minutes", "PT1H20M"},
      {"1 hour and 20 minutes", "PT1H20M"},
      {"1 hour, 20 minutes and 5 seconds", "PT1H20M5S"},
      {"2 days", "P2D"},
      {"a day and 3 hours", "P1DT3H"},
      {"a week", "P7D"},
      {"2 weeks", "P14D"},
      {"1 week 2 days", "P9D"},
      {"3 months", "P3M"},
      {"a year", "P1Y"},
      {"0 minutes", "PT0M"},
      // Halves and fractions go down one unit where they convert exactly.
      {"half an hour", "PT30M"},
      {"half a minute", "PT30S"},
      {"half a day", "PT12H"},
      {"an hour and a half", "PT1H30M"},
      {"one and a half hours", "PT1H30M"},
      {"1.5 hours", "PT1H30M"},
      {"0.25 hours", "PT15M"},
      {"0.33 hours", "PT19M48S"},
      {"1.5 days", "P1DT12H"},
      {"1.5 years", "P1Y6M"},
      {"half a week", "P3DT12H"},
      {"1.5 months", "P1.5M"},
      {"2.5 seconds", "PT2.5S"},
      {"1.5 hours 20 minutes", "PT1H50M"},
      // Malformed.
      {"", nullptr},
      {"twenty bananas", nullptr},
      {"minutes", nullptr},
      {"ten", nullptr},
      {"10", nullptr},
      {"-5 minutes", nullptr},
      {"minus five minutes", nullptr},
      {"20 minutes 1 hour", nullptr},
      {"1 hour 2 hours", nullptr},
      {"1 hour and", nullptr},
      {"an hour and a half and", nullptr},
      {"a a minute", nullptr},
      {"1,00,0 seconds", nullptr},
      {"ten minutes later", nullptr},
  });
}

TEST(ReadDuration, Chinese) {
  ExpectDurations({
      {"10分钟", "PT10M"},
      {"１０分钟", "PT10M"},
      {"十分钟", "PT10M"},
      {"30秒", "PT30S"},
      {"三十秒钟", "PT30S"},
      {"两个小时", "PT2H"},
      {"两小时", "PT2H"},
      {"一个钟头", "PT1H"},
      {"一个半小时", "PT1H30M"},
      {"两个半小时", "PT2H30M"},
      {"半小时", "PT30M"},
      {"半个小时", "PT30M"},
      {"1.5小时", "PT1H30M"},
      {"1小时20分", "PT1H20M"},
      {"一小时二十分钟", "PT1H20M"},
      {"一小时零五分", "PT1H5M"},
      {"一小时又十分钟", "PT1H10M"},
      {"三天", "P3D"},
      {"一天半", "P1DT12H"},
      {"一天半小时", "P1DT30M"},
      {"两周", "P14D"},
      {"一个星期", "P7D"},
      {"三个月", "P3M"},
      {"半个月", "P0.5M"},
      {"一年半", "P1Y6M"},
      {"十年", "P10Y"},
      // Malformed.
      {"小时", nullptr},
      {"三月", nullptr},  // March, not three months
      {"半", nullptr},
      {"三", nullptr},
      {"三个", nullptr},
      {"负三分钟", nullptr},
      {"二十分钟一小时", nullptr},
      {"十分钟十分钟", nullptr},
      {"十分钟后", nullptr},
      {"百分", nullptr},
  });
}

// The joiners in both languages, and the forms read since durations tag
// themselves (builtins).
TEST(ReadDuration, JoinersAndSpokenForms) {
  ExpectDurations({
      {"2 hours, 15 minutes, and 30 seconds", "PT2H15M30S"},
      {"2 hours, 15 minutes and 30 seconds", "PT2H15M30S"},
      {"2 hours，15 minutes", "PT2H15M"},
      {"3小时，20分钟", "PT3H20M"},
      {"3小时,20分钟", "PT3H20M"},
      {"3小时、20分钟", "PT3H20M"},
      {"一小时又二十分钟", "PT1H20M"},
      {"1 and a half hours", "PT1H30M"},
      {"an hour and a quarter", "PT1H15M"},
      {"2h15m", "PT2H15M"},
      {"一分半钟", "PT1M30S"},
      {"一刻钟", "PT15M"},
      {"三刻", "PT45M"},
      {"俩小时", "PT2H"},
      {"10\u205Fminutes", "PT10M"},
      // Still nothing.
      {"2 hours,, 15 minutes", nullptr},
      {", 2 hours", nullptr},
      {"2 hours and, 15 minutes", nullptr},
  });
}
}  // namespace
}  // namespace lumen
