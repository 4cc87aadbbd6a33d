// Calendar arithmetic for the date and time readers, in integers only: days
// since 1970-01-01 in the proleptic Gregorian calendar (<chrono>'s civil
// dates), seconds within a day,
// UTC offsets in seconds; the ISO 8601 forms the readers give and read.
//
// ReferenceTime is the instant relative values are resolved against: a local
// date and time with its UTC offset, either given ("2027-01-04T09:30:00+08:00",
// the query context's "now") or the host's clock and time zone.
#ifndef LUMEN_VALUES_CIVIL_TIME_H_
#define LUMEN_VALUES_CIVIL_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

inline constexpr int64_t kSecondsPerDay = 86'400;

struct CivilDate {
  int32_t year = 1970;
  int32_t month = 1;  // 1 to 12
  int32_t day = 1;    // 1 to the month's length
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);  // 0 for a month outside 1 to 12
// True for a real date of the years 1 to 9999.
bool IsValidDate(int32_t year, int32_t month, int32_t day);

int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(int64_t days);
// Monday 0 to Sunday 6.
int32_t WeekdayOfDays(int64_t days);
// The date months later, its day cut to the month's length (Jan 31 + 1 month
// is Feb 28 or 29).
CivilDate AddMonths(const CivilDate& date, int64_t months);

// "2027-01-05", "19:00:00", "+08:00" / "-05:30" ("+00:00" for zero).
std::string FormatDate(const CivilDate& date);
std::string FormatTime(int64_t secondOfDay);
std::string FormatOffset(int32_t offsetSeconds);

// An instant as its local date and time: seconds since 1970-01-01T00:00:00
// of the local calendar, and the UTC offset in force (local = UTC + offset).
struct LocalInstant {
  int64_t localSeconds = 0;
  int32_t offsetSeconds = 0;
};

// "2027-01-05T19:00:00+08:00".
std::string FormatDateTime(const LocalInstant& instant);

// A text that is exactly "YYYY-MM-DD", "hh:mm" or "hh:mm:ss", or a date and
// a time joined by 'T' (or 't' or a space) with an optional "Z" or "+hh:mm"
// ("+hhmm", "+hh"): nothing for anything else or an impossible value.
std::optional<CivilDate> ParseIsoDate(std::string_view text);
std::optional<int64_t> ParseIsoTime(std::string_view text);  // the second of the day
struct IsoDateTime {
  CivilDate date;
  int64_t secondOfDay = 0;
  std::optional<int32_t> offsetSeconds;  // none when the text gives no offset
};
std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text);

// The reference instant. With hostZone, a result takes the host's offset in
// force at its own instant (a reference in winter resolving "in june" gets
// summer time); otherwise the reference's offset.
struct ReferenceTime {
  LocalInstant now;
  bool hostZone = false;

  // The context's "now": an ISO 8601 date and time with its UTC offset
  // ("2027-01-04T09:30:00+08:00", "...Z"); nothing without an offset.
  static std::optional<ReferenceTime> FromIso(std::string_view text);
  // The host's clock and time zone, read when called.
  static ReferenceTime FromHostClock();

  // The offset a result at this local time takes.
  int32_t OffsetAt(int64_t localSeconds) const;
};

}  // namespace lumen

#endif  // LUMEN_VALUES_CIVIL_TIME_H_
