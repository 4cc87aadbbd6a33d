#include "values/CivilTime.h"

#include <time.h>

#include <chrono>
#include <cstdio>

namespace lumen {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// count digits at text[at], as a number; -1 when they are not all digits.
int32_t Digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  int32_t value = 0;
  for (size_t k = at; k < at + count; ++k) {
    if (!IsDigit(text[k])) return -1;
    value = value * 10 + (text[k] - '0');
  }
  return value;
}

std::string Two(int64_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", static_cast<int>(value));
  return buffer;
}

// "Z", "+hh:mm", "+hhmm", "+hh" (and '-'), up to 23:59.
std::optional<int32_t> ParseOffset(std::string_view text) {
  if (text == "Z" || text == "z") return 0;
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int32_t hours = Digits(text, 1, 2);
  int32_t minutes = 0;
  if (text.size() == 6 && text[3] == ':') {
    minutes = Digits(text, 4, 2);
  } else if (text.size() == 5) {
    minutes = Digits(text, 3, 2);
  } else if (text.size() != 3) {
    return std::nullopt;
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  const int32_t seconds = hours * 3600 + minutes * 60;
  return text[0] == '-' ? -seconds : seconds;
}

}  // namespace

bool IsLeapYear(int32_t year) { return std::chrono::year{year}.is_leap(); }

int32_t DaysInMonth(int32_t year, int32_t month) {
  if (month < 1 || month > 12) return 0;
  const std::chrono::year_month_day_last last{
      std::chrono::year{year},
      std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
  return static_cast<int32_t>(static_cast<unsigned>(last.day()));
}

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

// The calendar of the standard library (<chrono>'s civil dates, integer
// days since 1970-01-01); its time zones are not in GCC 12, so the host's
// zone is read with the C library below.
int64_t DaysFromCivil(const CivilDate& date) {
  const std::chrono::year_month_day civil{std::chrono::year{date.year},
                                          std::chrono::month{static_cast<unsigned>(date.month)},
                                          std::chrono::day{static_cast<unsigned>(date.day)}};
  return std::chrono::sys_days{civil}.time_since_epoch().count();
}

CivilDate CivilFromDays(int64_t days) {
  const std::chrono::year_month_day civil{
      std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(days)}}};
  return CivilDate{static_cast<int32_t>(civil.year()),
                   static_cast<int32_t>(static_cast<unsigned>(civil.month())),
                   static_cast<int32_t>(static_cast<unsigned>(civil.day()))};
}

int32_t WeekdayOfDays(int64_t days) {
  const std::chrono::weekday weekday{
      std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(days)}}};
  return static_cast<int32_t>(weekday.iso_encoding()) - 1;  // Monday 0
}

CivilDate AddMonths(const CivilDate& date, int64_t months) {
  const int64_t index = int64_t{date.year} * 12 + (date.month - 1) + months;
  CivilDate out;
  out.year = static_cast<int32_t>(FloorDiv(index, 12));
  out.month = static_cast<int32_t>(index - int64_t{out.year} * 12 + 1);
  const int32_t length = DaysInMonth(out.year, out.month);
  out.day = date.day > length ? length : date.day;
  return out;
}

std::string FormatDate(const CivilDate& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(date.year),
                static_cast<int>(date.month), static_cast<int>(date.day));
  return buffer;
}

std::string FormatTime(int64_t secondOfDay) {
  return Two(secondOfDay / 3600) + ":" + Two(secondOfDay / 60 % 60) + ":" + Two(secondOfDay % 60);
}

std::string FormatOffset(int32_t offsetSeconds) {
  const int32_t magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  return std::string(offsetSeconds < 0 ? "-" : "+") + Two(magnitude / 3600) + ":" +
         Two(magnitude / 60 % 60);
}

std::string FormatDateTime(const LocalInstant& instant) {
  const int64_t days = FloorDiv(instant.localSeconds, kSecondsPerDay);
  return FormatDate(CivilFromDays(days)) + "T" +
         FormatTime(instant.localSeconds - days * kSecondsPerDay) +
         FormatOffset(instant.offsetSeconds);
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const CivilDate date{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
  if (!IsValidDate(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::optional<int64_t> ParseIsoTime(std::string_view text) {
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':') return std::nullopt;
  const int32_t hours = Digits(text, 0, 2);
  const int32_t minutes = Digits(text, 3, 2);
  int32_t seconds = 0;
  if (text.size() == 8) {
    if (text[5] != ':') return std::nullopt;
    seconds = Digits(text, 6, 2);
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
    return std::nullopt;
  }
  return int64_t{hours} * 3600 + minutes * 60 + seconds;
}

std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text) {
  if (text.size() < 16 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) {
    return std::nullopt;
  }
  IsoDateTime out;
  const std::optional<CivilDate> date = ParseIsoDate(text.substr(0, 10));
  if (!date) return std::nullopt;
  out.date = *date;
  std::string_view rest = text.substr(11);
  const size_t timeLength = rest.size() >= 8 && rest[5] == ':' ? 8 : 5;
  const std::optional<int64_t> time = ParseIsoTime(rest.substr(0, timeLength));
  if (!time) return std::nullopt;
  out.secondOfDay = *time;
  rest.remove_prefix(timeLength);
  if (!rest.empty()) {
    out.offsetSeconds = ParseOffset(rest);
    if (!out.offsetSeconds) return std::nullopt;
  }
  return out;
}

std::optional<ReferenceTime> ReferenceTime::FromIso(std::string_view text) {
  const std::optional<IsoDateTime> parsed = ParseIsoDateTime(text);
  if (!parsed || !parsed->offsetSeconds) return std::nullopt;
  ReferenceTime reference;
  reference.now.localSeconds = DaysFromCivil(parsed->date) * kSecondsPerDay + parsed->secondOfDay;
  reference.now.offsetSeconds = *parsed->offsetSeconds;
  return reference;
}

ReferenceTime ReferenceTime::FromHostClock() {
  const time_t utc = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  struct tm local = {};
  ReferenceTime reference;
  reference.hostZone = true;
  if (localtime_r(&utc, &local) == nullptr) {
    reference.now.localSeconds = static_cast<int64_t>(utc);
    return reference;
  }
  reference.now.offsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
  reference.now.localSeconds = static_cast<int64_t>(utc) + local.tm_gmtoff;
  return reference;
}

int32_t ReferenceTime::OffsetAt(int64_t localSeconds) const {
  if (!hostZone) return now.offsetSeconds;
  const int64_t days = FloorDiv(localSeconds, kSecondsPerDay);
  const int64_t second = localSeconds - days * kSecondsPerDay;
  const CivilDate date = CivilFromDays(days);
  struct tm local = {};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = static_cast<int>(second / 3600);
  local.tm_min = static_cast<int>(second / 60 % 60);
  local.tm_sec = static_cast<int>(second % 60);
  local.tm_isdst = -1;
  const time_t utc = mktime(&local);
  struct tm back = {};
  if (utc == static_cast<time_t>(-1) || localtime_r(&utc, &back) == nullptr) {
    return now.offsetSeconds;
  }
  return static_cast<int32_t>(back.tm_gmtoff);
}

}  // namespace lumen
