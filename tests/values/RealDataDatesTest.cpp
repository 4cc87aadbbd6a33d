// The date and time slots of the HWU64 test set read with the date and time
// readers against a fixed now: the figure of data/README.md, by kind of
// text. Texts that name no one date or time (periods, durations, ranges,
// events) are counted apart and are not in the denominator.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/Utf8.h"
#include "values/CivilTime.h"
#include "values/ValueReaders.h"

namespace lumen {
namespace {

// The texts out of scope, each with why.
const std::map<std::string, std::string> kOutOfScope = {
    {"this weekend", "period"},
    {"next week", "period"},
    {"december", "period"},
    {"month", "period"},
    {"this month", "period"},
    {"this week", "period"},
    {"week", "period"},
    {"the past week", "period"},
    {"weekend", "period"},
    {"weekends", "period"},
    {"last five hours", "period"},
    {"last hour", "period"},
    {"last six hours", "period"},
    {"the next three three days", "period"},
    {"until tomorrow", "period"},
    {"every sunday", "recurrence"},
    {"eight and nine", "two times"},
    {"before five mins", "bound"},
    {"after sunset", "event"},
    {"before dark", "event"},
    {"five minutes", "duration"},
    {"twenty minutes", "duration"},
    {"ten seconds", "duration"},
    {"one hour", "duration"},
    {"three hours", "duration"},
    {"ten mins", "duration"},
    {"one thousand nine hundred and eighty four", "a number, no time"},
};

TEST(RealDataDates, Hwu64DateAndTimeSlotsResolve) {
  std::ifstream in(std::string(LUMEN_REAL_DATA_DIR) + "/hwu64_en.test.jsonl", std::ios::binary);
  ASSERT_TRUE(in);
  const ReferenceTime now = *ReferenceTime::FromIso("2027-01-04T09:30:00+08:00");
  std::map<std::string, int> slots;  // by key
  std::map<std::string, int> outOfScope;
  std::map<std::string, int> inScope;
  std::map<std::string, int> resolved;
  std::string unread;
  std::string line;
  while (std::getline(in, line)) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    ASSERT_FALSE(doc.HasParseError()) << line;
    for (const auto& slot : doc["slots"].GetArray()) {
      const std::string key = slot["key"].GetString();
      if (key != "date" && key != "time") continue;
      ++slots[key];
      const std::string text = slot["value"].GetString();
      if (const auto why = kOutOfScope.find(text); why != kOutOfScope.end()) {
        ++outOfScope[key + ", " + why->second];
        continue;
      }
      ++inScope[key];
      const ValueKind kind = key == "date" ? ValueKind::kDate : ValueKind::kTime;
      if (ReadValue(kind, Utf8ToWide(text), &now)) {
        ++resolved[key];
      } else {
        unread += " \"" + text + "\"";
      }
    }
  }
  EXPECT_EQ(slots["date"], 85);
  EXPECT_EQ(slots["time"], 62);
  std::string figures;
  for (const auto& [key, count] : inScope) {
    figures += key + " " + std::to_string(resolved[key]) + "/" + std::to_string(count) + "; ";
  }
  for (const auto& [why, count] : outOfScope) figures += why + " " + std::to_string(count) + "; ";
  const int denominator = inScope["date"] + inScope["time"];
  const int read = resolved["date"] + resolved["time"];
  // The figure data/README.md gives: 110 of 111, the one left a holiday.
  EXPECT_EQ(read, 110) << figures << "unread:" << unread;
  EXPECT_EQ(denominator, 111) << figures;
  EXPECT_GE(read * 10, denominator * 9);
}

}  // namespace
}  // namespace lumen
