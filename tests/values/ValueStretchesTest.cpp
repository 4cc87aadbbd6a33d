// The stretches of a query each value kind reads: nested readings, the
// edges of words, Chinese without spaces, and the bound of the budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Utf8.h"
#include "values/ValueStretches.h"

namespace lumen {
namespace {

// The stretches' texts, joined by '|'.
std::string Stretches(const std::string& query, ValueKind kind) {
  const WString wide = Utf8ToWide(query);
  QueryBudget budget;
  std::vector<ValueStretch> found;
  FindValueStretches(wide, kind, budget, found);
  std::string out;
  for (const ValueStretch& s : found) {
    if (!out.empty()) out += "|";
    out += WideToUtf8(wide.substr(s.start, s.length));
  }
  return out;
}

TEST(ValueStretches, EveryReadingOfTheKindNestedOnesIncluded) {
  const struct {
    const char* query;
    ValueKind kind;
    const char* expected;
  } cases[] = {
      {"set volume to fifty five", ValueKind::kNumber, "fifty|fifty five|five"},
      {"5 and a half minutes", ValueKind::kNumber, "5|5 and a half|a half|half"},
      {"5 and a half minutes", ValueKind::kDuration,
       "5 and a half minutes|a half minutes|half minutes"},
      {"dim to 50% now", ValueKind::kPercent, "50|50%"},
      {"a timer for 10min", ValueKind::kDuration, "10min"},
      // The edges of words: no stretch inside "10min", "5th", "often".
      {"10min 5th often x2", ValueKind::kNumber, ""},
      {"1,000.5 and 2", ValueKind::kNumber, "1,000.5|2"},
      {"音量调到五十五", ValueKind::kNumber, "五|五十|五十五|十|十五|五"},
      {"定一个半小时", ValueKind::kDuration, "一个半小时|半小时"},
      {"TV下一台3万", ValueKind::kNumber, "一|3|3万"},
      {"turn on the lights", ValueKind::kNumber, ""},
      // The date kinds: their own words, ':' and '\'' are pieces too; a
      // date alone is no datetime; nothing ends on a word that adds nothing.
      {"wake me tomorrow at 7 pm please", ValueKind::kDateTime,
       "tomorrow at 7|tomorrow at 7 pm|at 7|at 7 pm|7|7 pm"},
      {"wake me tomorrow at 7 pm please", ValueKind::kDate,
       "tomorrow|tomorrow at 7|tomorrow at 7 pm"},
      {"明天晚上七点叫我", ValueKind::kDateTime, "明天晚上七点|晚上七点|七点"},
      {"remind me at 7:30, o'clock", ValueKind::kTime, "at 7|at 7:30|7|7:30"},
      {"wake me tomorrow at 7 pm", ValueKind::kNumber, "7"},
      {"", ValueKind::kNumber, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Stretches(c.query, c.kind), c.expected) << c.query;
  }
}

// A query made only of number words is read at every start up to the piece
// cap: the work is charged, so a long one runs out of budget.
TEST(ValueStretches, TheWorkIsChargedToTheQueryBudget) {
  WString query;
  for (int i = 0; i < 2000; ++i) query += U"one ";
  QueryBudget small(100'000);
  std::vector<ValueStretch> found;
  EXPECT_THROW(FindValueStretches(query, ValueKind::kNumber, small, found), QueryBudgetExceeded);
  QueryBudget budget;
  found.clear();
  FindValueStretches(query, ValueKind::kNumber, budget, found);
  EXPECT_EQ(found.size(), 2000u);  // each "one"; "one one" reads as nothing
  // The date kinds' words are charged the same way.
  WString dates;
  for (int i = 0; i < 1000; ++i) dates += U"tomorrow at 7 明天七点 ";
  QueryBudget smallToo(100'000);
  found.clear();
  EXPECT_THROW(FindValueStretches(dates, ValueKind::kDateTime, smallToo, found),
               QueryBudgetExceeded);
}

}  // namespace
}  // namespace lumen
