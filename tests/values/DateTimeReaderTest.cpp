// The date, time and datetime readers against a fixed reference: Monday
// 2027-01-04 09:30:00 at UTC+8.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "common/Utf8.h"
#include "values/CivilTime.h"
#include "values/ValueReaders.h"
#include "values/ValueText.h"

namespace lumen {
namespace {

// Checks that date and time phrases in English and Chinese are read into ISO text, and that the
// calendar arithmetic behind them is right. The rule tests are tables of rows: ExpectDates reads
// each row's text with ReadValue against one "now" and compares the result with the expected text
// or with nothing. That now comes from Reference, so the expected values do not depend on the
// machine's clock. The last three tests use no table: they feed results back into the reader, try
// random phrases, and try texts over the length limit.
struct DateCase {
  ValueKind kind;
  const char* text;      // UTF-8
  const char* expected;  // nullptr: reads as nothing
};

constexpr ValueKind kDate = ValueKind::kDate;
constexpr ValueKind kTime = ValueKind::kTime;
constexpr ValueKind kDateTime = ValueKind::kDateTime;

// A malformed string is recorded as a test failure here and a default ReferenceTime is returned.
// The fatal ASSERT macros cannot be used in a function that returns a value, so the calling test
// carries on.
ReferenceTime Reference(const char* iso = "2027-01-04T09:30:00+08:00") {
  const std::optional<ReferenceTime> reference = ReferenceTime::FromIso(iso);
  EXPECT_TRUE(reference.has_value()) << iso;
  return reference.value_or(ReferenceTime{});
}

// The default argument is evaluated at each call, so a table without its own reference gets the
// fixed Monday. The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after
// it.
void ExpectDates(const std::vector<DateCase>& cases, const ReferenceTime& reference = Reference()) {
  for (const DateCase& c : cases) {
    const std::optional<std::string> value = ReadValue(c.kind, Utf8ToWide(c.text), &reference);
    if (c.expected == nullptr) {
      EXPECT_EQ(value, std::nullopt) << c.text;
    } else {
      // Comparing optional with optional makes a text that read as nothing an ordinary mismatch,
      // where dereferencing an empty optional would be undefined.
      EXPECT_EQ(value, std::optional<std::string>(c.expected)) << c.text;
    }
  }
}

TEST(CivilTime, DaysAndWeekdaysRoundTripOverEras) {
  // The range reaches about 2,190 years to either side of 1970, nearly eleven of the calendar's
  // 400-year cycles of 146,097 days, so century and leap rules are met on both sides of day 0.
  // ASSERT stops at the first bad day instead of reporting thousands.
  for (int64_t days = -800'000; days <= 800'000; days += 97) {
    const CivilDate date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date), days);
    ASSERT_TRUE(date.day >= 1 && date.day <= DaysInMonth(date.year, date.month));
  }
  // The round trip alone would still pass if both conversions were shifted by the same number of
  // days; this pins day 0 to 1970-01-01, which the steps of 97 do not land on.
  EXPECT_EQ(DaysFromCivil({1970, 1, 1}), 0);
  // Weekdays count from 0 for Monday, so 2000-02-29, a Tuesday, is 1.
  EXPECT_EQ(WeekdayOfDays(DaysFromCivil({2027, 1, 4})), 0);  // a Monday
  EXPECT_EQ(WeekdayOfDays(DaysFromCivil({2000, 2, 29})), 1);
  // A day the target month lacks becomes that month's last day: January 31 plus one month is
  // February 28, and minus two months crosses the year to November 30.
  EXPECT_EQ(AddMonths({2027, 1, 31}, 1), (CivilDate{2027, 2, 28}));
  EXPECT_EQ(AddMonths({2027, 1, 31}, -2), (CivilDate{2026, 11, 30}));
}

TEST(CivilTime, ReferenceNeedsAnOffset) {
  EXPECT_TRUE(ReferenceTime::FromIso("2027-01-04T09:30:00Z"));
  EXPECT_TRUE(ReferenceTime::FromIso("2027-01-04T09:30:00-05:30"));
  // In order: no offset, no time of day, a February 29 in a common year, hour 24, an offset of 24
  // hours, and text that is not ISO at all.
  for (const char* bad : {"2027-01-04T09:30:00", "2027-01-04", "2027-02-29T00:00:00+08:00",
                          "2027-01-04T24:00:00+08:00", "2027-01-04T09:30:00+24:00", "now"}) {
    EXPECT_FALSE(ReferenceTime::FromIso(bad)) << bad;
  }
}

// The reference's week runs from January 4 to 10. So "next wednesday" falls in January 11 to 17
// and gives the 13th, while "last friday" falls in December 28 to January 3 and gives January 1.
// Without a year, January 4 is today and stays, January 1 has passed and moves to 2028, and
// February 29 skips 2027, which has none. "On the 3rd" has passed in January and moves to
// February.
TEST(ReadDate, EnglishRules) {
  ExpectDates({
      {kDate, "today", "2027-01-04"},
      {kDate, "Tomorrow", "2027-01-05"},
      {kDate, "yesterday", "2027-01-03"},
      {kDate, "the day after tomorrow", "2027-01-06"},
      {kDate, "tonight", "2027-01-04"},
      {kDate, "today's", "2027-01-04"},
      // Weekdays: a bare one is its next occurrence, today included; this,
      // next and last name the current, following and previous week.
      {kDate, "monday", "2027-01-04"},
      {kDate, "friday", "2027-01-08"},
      {kDate, "on sunday", "2027-01-10"},
      {kDate, "this friday", "2027-01-08"},
      {kDate, "next wednesday", "2027-01-13"},
      {kDate, "next monday", "2027-01-11"},
      {kDate, "last friday", "2027-01-01"},
      {kDate, "last monday", "2026-12-28"},
      // A date without a year is the next on or after today.
      {kDate, "march 3rd", "2027-03-03"},
      {kDate, "the third of march", "2027-03-03"},
      {kDate, "first of april", "2027-04-01"},
      {kDate, "twenty three march", "2027-03-23"},
      {kDate, "march twenty first", "2027-03-21"},
      {kDate, "march nineteenth's", "2027-03-19"},
      {kDate, "january 4", "2027-01-04"},
      {kDate, "january 1st", "2028-01-01"},
      {kDate, "february 29", "2028-02-29"},
      {kDate, "on the 3rd", "2027-02-03"},
      {kDate, "the 31st", "2027-01-31"},
      {kDate, "3 march 2027", "2027-03-03"},
      {kDate, "march 3, 2028", "2028-03-03"},
      {kDate, "june fourteenth two thousand and seventeen", "2017-06-14"},
      {kDate, "june 14 twenty seventeen", "2017-06-14"},
      {kDate, "2027-03-03", "2027-03-03"},
      {kDate, "a week from today", "2027-01-11"},
      {kDate, "in 3 days", "2027-01-07"},
      // A date slot whose text names a time too gives the date.
      {kDate, "tomorrow at 7 pm", "2027-01-05"},
      {kDate, "2027-01-05T19:00:00+08:00", "2027-01-05"},
      // Periods, a time alone, impossible dates, other text: nothing.
      {kDate, "next week", nullptr},
      {kDate, "this weekend", nullptr},
      {kDate, "march", nullptr},
      {kDate, "this month", nullptr},
      {kDate, "at 7 pm", nullptr},
      {kDate, "february 30", nullptr},
      {kDate, "2027-02-29", nullptr},
      {kDate, "mardi gras day", nullptr},
      {kDate, "tomorrow tomorrow", nullptr},
      {kDate, "", nullptr},
  });
}

// The same week arithmetic as in English, plus the ways of writing numbers: Chinese numerals, a
// year spelled digit by digit, and full-width digits. 明年 fixes the year, so 三月三号 moves from 2027
// to 2028. A week, a weekend or a month without a day names no single date and reads as nothing.
TEST(ReadDate, ChineseRules) {
  ExpectDates({
      {kDate, "今天", "2027-01-04"},
      {kDate, "明天", "2027-01-05"},
      {kDate, "后天", "2027-01-06"},
      {kDate, "大后天", "2027-01-07"},
      {kDate, "昨天", "2027-01-03"},
      {kDate, "前天", "2027-01-02"},
      {kDate, "今晚", "2027-01-04"},
      {kDate, "周一", "2027-01-04"},
      {kDate, "周五", "2027-01-08"},
      {kDate, "星期天", "2027-01-10"},
      {kDate, "这周日", "2027-01-10"},
      {kDate, "下周三", "2027-01-13"},
      {kDate, "下个礼拜一", "2027-01-11"},
      {kDate, "上周五", "2027-01-01"},
      {kDate, "三月三号", "2027-03-03"},
      {kDate, "3月3日", "2027-03-03"},
      {kDate, "一月一号", "2028-01-01"},
      {kDate, "2027年3月3日", "2027-03-03"},
      {kDate, "二〇二八年二月二十九日", "2028-02-29"},
      {kDate, "明年三月三号", "2028-03-03"},
      {kDate, "５号", "2027-01-05"},
      {kDate, "三天后", "2027-01-07"},
      {kDate, "明天早上七点", "2027-01-05"},
      {kDate, "下周", nullptr},
      {kDate, "周末", nullptr},
      {kDate, "三月", nullptr},
      {kDate, "下个月", nullptr},
      {kDate, "晚上八点", nullptr},
      {kDate, "二月三十号", nullptr},
  });
}

// Worked against 09:30: "ten" can still come this morning, but "quarter to eight" has passed as
// 07:45 and becomes 19:45. "9:30" equals now, and since the rule is strictly after, it becomes
// 21:30. "07:30" and "19:00:00" are kept as written. "Five minutes" is a length with no direction
// from now, and "13 pm" or "7 pm in the morning" contradict themselves, so they give nothing.
TEST(ReadTime, EnglishRules) {
  ExpectDates({
      // An hour of 1 to 12 alone is whichever half of the day comes first
      // strictly after now (09:30).
      {kTime, "at 7", "19:00:00"},
      {kTime, "ten", "10:00:00"},
      {kTime, "12", "12:00:00"},
      {kTime, "9:30", "21:30:00"},
      {kTime, "seven thirty", "19:30:00"},
      {kTime, "half past seven", "19:30:00"},
      {kTime, "quarter to eight", "19:45:00"},
      {kTime, "ten past eleven", "11:10:00"},
      // With am, pm or a part of the day it is that one.
      {kTime, "7 pm", "19:00:00"},
      {kTime, "7pm", "19:00:00"},
      {kTime, "seven a.m.", "07:00:00"},
      {kTime, "eight forty five am", "08:45:00"},
      {kTime, "6:30 AM", "06:30:00"},
      {kTime, "12 am", "00:00:00"},
      {kTime, "12 pm", "12:00:00"},
      {kTime, "7 in the morning", "07:00:00"},
      {kTime, "three in the afternoon", "15:00:00"},
      {kTime, "11 at night", "23:00:00"},
      {kTime, "8 o'clock in the evening", "20:00:00"},
      {kTime, "noon", "12:00:00"},
      {kTime, "12 noon", "12:00:00"},
      {kTime, "midnight", "00:00:00"},
      {kTime, "eight hundred pm", "20:00:00"},
      {kTime, "one thousand two hundred and thirty pm", "12:30:00"},
      {kTime, "1930 hours", "19:30:00"},
      {kTime, "19:00:00", "19:00:00"},
      {kTime, "07:30", "07:30:00"},
      {kTime, "in 20 minutes", "09:50:00"},
      {kTime, "ten minutes from now", "09:40:00"},
      // A time slot whose text names a date too gives the time.
      {kTime, "tomorrow at 7 pm", "19:00:00"},
      {kTime, "2027-01-05T19:00:00+08:00", "19:00:00"},
      {kTime, "five minutes", nullptr},
      {kTime, "tomorrow", nullptr},
      {kTime, "this morning", nullptr},
      {kTime, "7 pm in the morning", nullptr},
      {kTime, "13 pm", nullptr},
      {kTime, "25:00", nullptr},
      {kTime, "7:61", nullptr},
      {kTime, "after sunset", nullptr},
  });
}

// 一刻 is 15 minutes, 半 is 30 and 三刻 is 45. 七点一刻 has passed as 07:15 and gives 19:15. The part of
// the day decides the half: 中午一点 is 13:00, but 晚上十二点 is 00:00, not noon. 二十分钟后 is added to now,
// while 二十分钟 alone is only a length.
TEST(ReadTime, ChineseRules) {
  ExpectDates({
      {kTime, "早上七点", "07:00:00"},
      {kTime, "上午十点", "10:00:00"},
      {kTime, "晚上八点", "20:00:00"},
      {kTime, "下午三点半", "15:30:00"},
      {kTime, "七点一刻", "19:15:00"},
      {kTime, "三点三刻", "15:45:00"},
      {kTime, "十点二十分", "10:20:00"},
      {kTime, "七点零五分", "19:05:00"},
      {kTime, "中午十二点", "12:00:00"},
      {kTime, "中午一点", "13:00:00"},
      {kTime, "凌晨三点", "03:00:00"},
      {kTime, "晚上十二点", "00:00:00"},
      {kTime, "午夜", "00:00:00"},
      {kTime, "19点", "19:00:00"},
      {kTime, "１９点３０分", "19:30:00"},
      {kTime, "二十分钟后", "09:50:00"},
      {kTime, "一个半小时后", "11:00:00"},
      {kTime, "明天晚上七点", "19:00:00"},
      {kTime, "明天", nullptr},
      {kTime, "二十分钟", nullptr},
      {kTime, "下午", nullptr},
      {kTime, "二十五点", nullptr},
  });
}

// A bare hour is compared with now only when no day is named: "at 9" gives 21:00 today, but
// "tomorrow at 7" gives 07:00. Results carry the reference's offset unless the text states its
// own, as the -05:00 row does. "In 2 days on friday" names both January 6 and January 8, so it
// reads as nothing.
TEST(ReadDateTime, EnglishRules) {
  ExpectDates({
      {kDateTime, "tomorrow at 7 pm", "2027-01-05T19:00:00+08:00"},
      {kDateTime, "at 7 pm tomorrow", "2027-01-05T19:00:00+08:00"},
      // A time alone is its next occurrence strictly after now.
      {kDateTime, "at 8 am", "2027-01-05T08:00:00+08:00"},
      {kDateTime, "at 10", "2027-01-04T10:00:00+08:00"},
      {kDateTime, "at 9", "2027-01-04T21:00:00+08:00"},
      {kDateTime, "tomorrow at 7", "2027-01-05T07:00:00+08:00"},
      {kDateTime, "midnight", "2027-01-05T00:00:00+08:00"},
      // Midnight on a day is 00:00 at its end; 12 am its start.
      {kDateTime, "tomorrow at midnight", "2027-01-06T00:00:00+08:00"},
      {kDateTime, "12 am tomorrow", "2027-01-05T00:00:00+08:00"},
      {kDateTime, "friday at noon", "2027-01-08T12:00:00+08:00"},
      {kDateTime, "next friday at 3 pm", "2027-01-15T15:00:00+08:00"},
      {kDateTime, "tonight at 8", "2027-01-04T20:00:00+08:00"},
      {kDateTime, "tomorrow morning at 6:30", "2027-01-05T06:30:00+08:00"},
      {kDateTime, "march 3rd at 19:00", "2027-03-03T19:00:00+08:00"},
      {kDateTime, "in 20 minutes", "2027-01-04T09:50:00+08:00"},
      {kDateTime, "in two hours", "2027-01-04T11:30:00+08:00"},
      {kDateTime, "in an hour and a half", "2027-01-04T11:00:00+08:00"},
      {kDateTime, "an hour ago", "2027-01-04T08:30:00+08:00"},
      {kDateTime, "a week from today at 7 pm", "2027-01-11T19:00:00+08:00"},
      {kDateTime, "2027-01-05T19:00:00+08:00", "2027-01-05T19:00:00+08:00"},
      {kDateTime, "2027-01-05T19:00:00-05:00", "2027-01-05T19:00:00-05:00"},
      // A date alone, tonight alone, a period: nothing.
      {kDateTime, "tomorrow", nullptr},
      {kDateTime, "tonight", nullptr},
      {kDateTime, "tomorrow morning", nullptr},
      {kDateTime, "this weekend", nullptr},
      {kDateTime, "in 2 days on friday", nullptr},
  });
}

// 晚上十二点 belongs to the end of the named day, so with 明天, January 5, it gives 00:00 on January 6.
// 中午 names a time by itself, so 明天中午 is complete, while 今晚 without an hour is not. Two different
// days in one text give nothing.
TEST(ReadDateTime, ChineseRules) {
  ExpectDates({
      {kDateTime, "明天晚上七点", "2027-01-05T19:00:00+08:00"},
      {kDateTime, "明天早上七点", "2027-01-05T07:00:00+08:00"},
      {kDateTime, "下周三下午三点半", "2027-01-13T15:30:00+08:00"},
      {kDateTime, "三月三号早上八点", "2027-03-03T08:00:00+08:00"},
      {kDateTime, "明天晚上十二点", "2027-01-06T00:00:00+08:00"},
      {kDateTime, "今晚八点", "2027-01-04T20:00:00+08:00"},
      {kDateTime, "七点", "2027-01-04T19:00:00+08:00"},
      {kDateTime, "二十分钟后", "2027-01-04T09:50:00+08:00"},
      {kDateTime, "两个小时以后", "2027-01-04T11:30:00+08:00"},
      {kDateTime, "一个半小时后", "2027-01-04T11:00:00+08:00"},
      {kDateTime, "明天中午", "2027-01-05T12:00:00+08:00"},
      {kDateTime, "今晚", nullptr},
      {kDateTime, "明天", nullptr},
      {kDateTime, "下周三下周四", nullptr},
  });
}

TEST(ReadDateTime, ShiftsKeepNowsSecondsAndOffset) {
  // Now is 23:30:15, so an hour's shift crosses midnight: the time slot gives 00:30:15 and the
  // date slot January 5. A shift keeps the 15 seconds, but a named hour starts at zero seconds.
  // Both 07:00 and 19:00 have passed, so "at 7" is the next morning.
  ExpectDates(
      {
          {kDateTime, "in 20 minutes", "2027-01-04T23:50:15-05:00"},
          {kDateTime, "in 20 minutes", "2027-01-04T23:50:15-05:00"},
          {kDateTime, "二十分钟后", "2027-01-04T23:50:15-05:00"},
          {kTime, "in an hour", "00:30:15"},
          {kDate, "in an hour", "2027-01-05"},
          {kDateTime, "at 7", "2027-01-05T07:00:00-05:00"},
          // Saturday: the week of "this" is the one that started on Monday.
      },
      Reference("2027-01-04T23:30:15-05:00"));
  // On Saturday January 9, "this monday" is the 4th, already past, while a bare "monday" looks
  // ahead to the 11th and so agrees with "next monday". 周六 is today.
  ExpectDates(
      {
          {kDate, "this monday", "2027-01-04"},
          {kDate, "monday", "2027-01-11"},
          {kDate, "next monday", "2027-01-11"},
          {kDate, "周六", "2027-01-09"},
      },
      Reference("2027-01-09T12:00:00Z"));
}

TEST(ReadDateTime, CanonicalValuesReadBackAsThemselves) {
  const ReferenceTime reference = Reference();
  std::mt19937 random(20270104);
  const char* texts[] = {"tomorrow at 7 pm", "in 20 minutes", "march 3rd", "quarter to eight",
                         "下周三下午三点半", "二十分钟后",    "midnight",  "the 31st"};
  for (const char* text : texts) {
    for (ValueKind kind : {kDate, kTime, kDateTime}) {
      const std::optional<std::string> value = ReadValue(kind, Utf8ToWide(text), &reference);
      // Not every text fits every kind, for example "march 3rd" as a time; those pairs have no
      // value to read back.
      if (!value) continue;
      // Read against another now, the canonical text is still itself.
      const ReferenceTime other = Reference("2031-07-19T03:04:05-09:30");
      // The other now differs in year, time of day, seconds and offset, so a value that still
      // leaned on now would change here. A time such as 19:45:00 must not be moved to another half
      // of the day, and a datetime must keep its +08:00.
      EXPECT_EQ(ReadValue(kind, Utf8ToWide(*value), &other), value) << text;
    }
  }
}

TEST(ReadDateTime, RandomTextGivesValidIsoThatReadsBack) {
  const ReferenceTime reference = Reference();
  // Whole phrases are mixed with fragments such as 年, 点, "of" and ":", which mean something only
  // beside the right neighbours, so the draws give both readable and broken texts.
  const std::vector<WString> pieces = {
      U"tomorrow", U"at",   U"7",      U"pm",      U"am",       U"in",         U"20",
      U"minutes",  U"next", U"friday", U"march",   U"3rd",      U"the",        U"of",
      U"half",     U"past", U"to",     U"quarter", U"midnight", U"noon",       U"from",
      U"now",      U"ago",  U":",      U"30",      U"12",       U"2027-02-28", U"明天",
      U"晚上",     U"七点", U"半",     U"下周三",  U"三月",     U"三号",       U"二十分钟",
      U"后",       U"前",   U"一刻",   U"十二",    U"点",       U"午夜",       U"凌晨",
      U"年",       U"月",   U"日",     U"号",      U"周",       U"两个小时",   U"以"};
  // This checks only the shape, and accepts any of the three forms for any kind. An impossible
  // date would pass it; the read-back below refuses one, as 2027-02-29 reads as nothing.
  const std::regex iso(
      R"(\d{4}-\d{2}-\d{2}|\d{2}:\d{2}:\d{2}|\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})");
  // The fixed seed repeats the same texts on every run. The standard defines this generator's
  // output, and taking remainders avoids the library's distributions, whose results may differ
  // between implementations.
  std::mt19937 random(20270104);
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    WString text;
    const size_t count = 1 + random() % 5;
    for (size_t k = 0; k < count; ++k) {
      text += pieces[random() % pieces.size()];
      // About half the pieces are followed by a space, so both "7 pm" and "7pm" occur, and Chinese
      // pieces can join into one phrase.
      if (random() % 2 == 0) text += U' ';
    }
    for (ValueKind kind : {kDate, kTime, kDateTime}) {
      const std::optional<std::string> value = ReadValue(kind, text, &reference);
      if (!value) continue;
      ++read;
      ASSERT_TRUE(std::regex_match(*value, iso)) << WideToUtf8(text) << " -> " << *value;
      // Reading back against the same now shows that a finished value is not interpreted again: "7
      // am" gives 07:00:00, which must not become 19:00:00 although it has passed.
      ASSERT_EQ(ReadValue(kind, Utf8ToWide(*value), &reference), value) << WideToUtf8(text);
    }
  }
  // Unread texts are skipped, so a reader that returned nothing at all would pass the loop. This
  // demands more than 100 values from the 60,000 reads.
  EXPECT_GT(read, 100);
}

TEST(ReadDateTime, LongTextsReadAsNothing) {
  const ReferenceTime reference = Reference();
  // Each round adds 18 characters, so the text ends at most 18 over the limit, close to the
  // boundary; the second text below is one character repeated 100,000 times.
  WString words;
  while (words.size() <= kMaxValueTextLength) words += U"tomorrow at seven ";
  for (const WString& text : {words, WString(100'000, U'明')}) {
    for (ValueKind kind : {kDate, kTime, kDateTime}) {
      EXPECT_EQ(ReadValue(kind, text, &reference), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace lumen
