// The date kinds through the C interface, as a host uses them: a query's
// context gives the instant ("now") its slots resolve against. One table per
// language, each rule of docs/values.md with the three kinds; the now is
// Monday 2027-01-04 09:30 at UTC+8 unless a case gives another.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lumen_nlu.h"

namespace {

constexpr const char* kNow = R"({"now": "2027-01-04T09:30:00+08:00"})";

struct Case {
  char kind;             // 'D' date, 'T' time, 'W' datetime
  const char* text;      // the slot's text
  const char* expected;  // its canonical value; nullptr: none
  const char* context = kNow;
};

// Every case's text is a word of its kind's vocabulary; the query is the
// kind's letter, a space and the text.
lumen_engine* Build(const std::vector<Case>& cases) {
  std::set<std::string> words[3];
  for (const Case& c : cases) words[c.kind == 'D' ? 0 : c.kind == 'T' ? 1 : 2].insert(c.text);
  auto list = [](const std::set<std::string>& set) {
    std::string out;
    for (const std::string& w : set) out += (out.empty() ? "\"" : ", \"") + w + "\"";
    return "[" + out + "]";
  };
  const std::string config = R"({"vocabMap": {"day": )" + list(words[0]) + R"(, "at": )" +
                             list(words[1]) + R"(, "when": )" + list(words[2]) + R"(},
      "intentMap": {"d": {"slots": [{"tag": "day"}], "regexRules": ["D <day>"]},
                    "t": {"slots": [{"tag": "at"}], "regexRules": ["T <at>"]},
                    "w": {"slots": [{"tag": "when"}], "regexRules": ["W <when>"]}},
      "valueKinds": {"day": "date", "at": "time", "when": "datetime"}})";
  lumen_engine* engine = nullptr;
  lumen_error* error = nullptr;
  EXPECT_EQ(lumen_engine_from_json(config.data(), config.size(), nullptr, &engine, &error),
            LUMEN_OK)
      << lumen_error_message(error);
  lumen_error_free(error);
  return engine;
}

void Check(const std::vector<Case>& cases) {
  lumen_engine* engine = Build(cases);
  ASSERT_NE(engine, nullptr);
  for (const Case& c : cases) {
    const std::string query = std::string(1, c.kind) + " " + c.text;
    SCOPED_TRACE(query + (c.context != nullptr ? std::string(" ") + c.context : ""));
    lumen_result* r = nullptr;
    lumen_error* error = nullptr;
    ASSERT_EQ(lumen_engine_parse_with_context(engine, query.c_str(), c.context, &r, &error),
              LUMEN_OK)
        << lumen_error_message(error);
    ASSERT_EQ(lumen_result_slot_count(r), 1u);
    const char* canonical = lumen_result_slot(r, 0)->canonical;
    if (c.expected == nullptr) {
      EXPECT_EQ(canonical, nullptr) << canonical;
    } else {
      EXPECT_STREQ(canonical, c.expected);
    }
    lumen_result_free(r);
  }
  lumen_engine_release(engine);
}

TEST(Dates, EnglishRulesAgainstTheContextsNow) {
  Check({
      // Weeks start on Monday; a bare weekday is its next occurrence, today
      // included; this / next / last.
      {'D', "monday", "2027-01-04"},
      {'D', "friday", "2027-01-08"},
      {'D', "this sunday", "2027-01-10"},
      {'D', "next wednesday", "2027-01-13"},
      {'D', "last friday", "2027-01-01"},
      // A date without a year is the next on or after today.
      {'D', "january 4", "2027-01-04"},
      {'D', "january 1st", "2028-01-01"},
      {'D', "the third of march", "2027-03-03"},
      {'D', "june fourteenth two thousand and seventeen", "2017-06-14"},
      // An hour alone is whichever half of the day comes first after now.
      {'T', "at 7", "19:00:00"},
      {'T', "ten", "10:00:00"},
      {'T', "7 pm", "19:00:00"},
      {'T', "12 am", "00:00:00"},
      {'T', "12 pm", "12:00:00"},
      {'T', "quarter to eight", "19:45:00"},
      // Midnight on a day is 00:00 at its end.
      {'W', "tomorrow at midnight", "2027-01-06T00:00:00+08:00"},
      {'T', "midnight", "00:00:00"},
      // Tonight: today for a date, nothing for a datetime.
      {'D', "tonight", "2027-01-04"},
      {'W', "tonight", nullptr},
      // A datetime: a time alone is its next occurrence; a date alone none.
      {'W', "at 8 am", "2027-01-05T08:00:00+08:00"},
      {'W', "tomorrow", nullptr},
      {'W', "in 20 minutes", "2027-01-04T23:50:15-05:00",
       R"({"now": "2027-01-04T23:30:15-05:00"})"},
      // A date names the date of a text with a time, a time the time.
      {'D', "tomorrow at 7 pm", "2027-01-05"},
      {'T', "tomorrow at 7 pm", "19:00:00"},
      {'W', "tomorrow at 7 pm", "2027-01-05T19:00:00+08:00"},
      // Periods resolve to nothing.
      {'D', "this weekend", nullptr},
      {'D', "next week", nullptr},
      // The canonical values read back as themselves.
      {'W', "2027-01-05T19:00:00-05:00", "2027-01-05T19:00:00-05:00"},
  });
}

TEST(Dates, ChineseRulesAgainstTheContextsNow) {
  Check({
      {'D', "周一", "2027-01-04"},
      {'D', "周五", "2027-01-08"},
      {'D', "这周日", "2027-01-10"},
      {'D', "下周三", "2027-01-13"},
      {'D', "上周五", "2027-01-01"},
      {'D', "一月一号", "2028-01-01"},
      {'D', "2027年3月3日", "2027-03-03"},
      {'T', "七点", "19:00:00"},
      {'T', "早上七点", "07:00:00"},
      {'T', "晚上八点", "20:00:00"},
      {'T', "下午三点半", "15:30:00"},
      {'T', "七点一刻", "19:15:00"},
      {'W', "明天晚上十二点", "2027-01-06T00:00:00+08:00"},
      {'T', "午夜", "00:00:00"},
      {'D', "今晚", "2027-01-04"},
      {'W', "今晚", nullptr},
      {'W', "七点", "2027-01-04T19:00:00+08:00"},
      {'W', "明天", nullptr},
      {'W', "二十分钟后", "2027-01-04T23:50:15-05:00", R"({"now": "2027-01-04T23:30:15-05:00"})"},
      {'W', "一个半小时后", "2027-01-04T11:00:00+08:00"},
      {'D', "明天晚上七点", "2027-01-05"},
      {'T', "明天晚上七点", "19:00:00"},
      {'W', "明天晚上七点", "2027-01-05T19:00:00+08:00"},
      {'W', "下周三下午三点半", "2027-01-13T15:30:00+08:00"},
      {'D', "周末", nullptr},
      {'D', "三月", nullptr},
  });
}

TEST(Dates, ANowThatDoesNotReadIsRefused) {
  lumen_engine* engine = Build({{'D', "today", nullptr}});
  ASSERT_NE(engine, nullptr);
  for (const char* context : {R"({"now": "2027-01-04T09:30:00"})", R"({"now": "tomorrow"})",
                              R"({"now": "2027-02-30T09:30:00+08:00"})"}) {
    lumen_result* r = nullptr;
    lumen_error* error = nullptr;
    EXPECT_EQ(lumen_engine_parse_with_context(engine, "D today", context, &r, &error),
              LUMEN_BAD_ARGUMENT)
        << context;
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(std::string(lumen_error_message(error)).find("\"now\""), std::string::npos);
    lumen_error_free(error);
  }
  lumen_engine_release(engine);
}

}  // namespace
