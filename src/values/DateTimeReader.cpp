/*
 * Turns a phrase in English or Chinese, or an ISO 8601 text, into a canonical date, time or
 * date-time string. ReadDateTimeValue normalizes the text and tries the ISO forms first, then
 * hands it to one of two readers, which walk it from left to right and record what they find in
 * one SpokenDateTime. A reader gives up at the first piece it can't place, so a result means the
 * whole text was understood. Nothing is computed against the clock until the end, when Resolve
 * joins the recorded day, clock, part of the day or shift with the reference instant.
 */
#include "values/DateTimeReader.h"

#include <array>
#include <span>
#include <string_view>

#include "values/NumberReader.h"
#include "values/ValueReaders.h"
#include "values/ValueText.h"

namespace lumen {

namespace {

// ---- What a text says ------------------------------------------------------

enum class WeekShift { kNone, kThis, kNext, kLast };
// The part narrows an hour said without am or pm, in Candidates. The English words give no kEarly
// or kNoon; those come from 凌晨 and 中午. Zero must stay kNone, because the word table stores these
// values as integers.
enum class DayPart { kNone, kEarly, kMorning, kNoon, kAfternoon, kEvening, kNight };
// The tag that tells which of the day fields in SpokenDateTime hold a value; ResolveDay reads just
// the fields that belong to it.
enum class DayForm { kNone, kRelative, kWeekday, kMonthDay, kDayOfMonth, kDate };

// A second of the day from 0 to 86,400: 86,400 is the midnight that ends it.
constexpr int64_t kMidnight = kSecondsPerDay;

// Collects the parts of one text in whatever order they are said, then resolves them together.
// Each setter tests before it writes, so a refused call returns false and leaves the object as it
// was. The readers pass that false up, which makes the whole text unreadable.
class SpokenDateTime {
 public:
  // Each part may be said once; a second one makes the text unreadable.
  bool SetRelativeDay(int64_t days) {
    // One tag guards every form of day, so two days in one text are refused even when they are of
    // different forms, as in "tomorrow friday".
    if (day_ != DayForm::kNone) return false;
    day_ = DayForm::kRelative;
    relativeDays_ = days;
    return true;
  }
  bool SetWeekday(int32_t weekday, WeekShift shift) {
    if (day_ != DayForm::kNone) return false;
    day_ = DayForm::kWeekday;
    weekday_ = weekday;
    weekShift_ = shift;
    return true;
  }
  // A year of 0 is none; yearShift (this year 0, next 1) applies without one.
  bool SetMonthDay(int32_t month, int32_t day, int32_t year = 0,
                   std::optional<int32_t> yearShift = std::nullopt) {
    // The day is held just to 31 here, whatever the month, because the year may not be known yet.
    // February 30 gets past this point and is refused in ResolveDay.
    if (day_ != DayForm::kNone || month < 1 || month > 12 || day < 1 || day > 31) return false;
    day_ = DayForm::kMonthDay;
    month_ = month;
    dayOfMonth_ = day;
    year_ = year;
    yearShift_ = yearShift;
    return true;
  }
  bool SetDayOfMonth(int32_t day) {
    if (day_ != DayForm::kNone || day < 1 || day > 31) return false;
    day_ = DayForm::kDayOfMonth;
    dayOfMonth_ = day;
    return true;
  }
  bool SetDate(const CivilDate& date) {
    if (day_ != DayForm::kNone) return false;
    day_ = DayForm::kDate;
    date_ = date;
    return true;
  }

  // hour 0 to 24; fixed: the hour is as said (24-hour, or settled by am/pm
  // already applied); otherwise 1 to 12 is either half of the day.
  bool SetClock(int32_t hour, int32_t minute, int32_t second, bool fixed) {
    // Hour 24 stands for the midnight that ends the day, so it is accepted with zero minutes and
    // seconds and nothing else.
    if (clock_ || hour < 0 || hour > 24 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        (hour == 24 && (minute != 0 || second != 0))) {
      return false;
    }
    clock_ = true;
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    // 0 and anything above 12 fit one half of the day only: 19 is settled at once, while 7 stays
    // open until am, pm, a part of the day or the reference time decides.
    fixed_ = fixed || hour == 0 || hour > 12;
    return true;
  }
  bool HasClock() const { return clock_; }
  int32_t hour() const { return hour_; }
  bool fixed() const { return fixed_; }

  // "am" / "pm" after a clock time of 1 to 12.
  bool SetMeridiem(bool pm) {
    if (!clock_ || fixed_ || meridiem_ || hour_ < 1 || hour_ > 12) return false;
    // The remainder turns 12 into 0 before the half is added: 12 am gives 0, 12 pm gives 12, 7 pm
    // gives 19.
    hour_ = hour_ % 12 + (pm ? 12 : 0);
    fixed_ = true;
    meridiem_ = true;
    pmSaid_ = pm;
    return true;
  }
  // "noon" / "midnight" after "12": the hour it settles.
  bool SettleTwelve(int32_t hour) {
    // Just an open "12" on the full hour can be settled this way; "7 noon" is refused. For
    // midnight the caller passes 24, so "12 midnight" ends the day instead of beginning it.
    if (!clock_ || fixed_ || hour_ != 12 || minute_ != 0) return false;
    hour_ = hour;
    fixed_ = true;
    return true;
  }

  bool SetPart(DayPart part) {
    // Saying the same part twice does no harm: "tonight in the evening" sets kEvening both times.
    // Two different parts contradict each other.
    if (part_ != DayPart::kNone && part_ != part) return false;
    part_ = part;
    return true;
  }

  bool SetShift(int64_t months, int64_t days, int64_t seconds) {
    // At most one shift per text. It can't be told from the values whether one was set, since
    // "now" is a shift of zero months, days and seconds.
    if (shifted_) return false;
    shifted_ = true;
    shiftMonths_ = months;
    shiftDays_ = days;
    shiftSeconds_ = seconds;
    return true;
  }
  // "from today", "from tomorrow": the shift counts from that day, as a day.
  bool ShiftIsDays() const { return shiftSeconds_ == 0; }
  bool ShiftToDay(int64_t fromDay, int64_t today) {
    // A shift with hours, minutes or seconds can't count from a whole day, so "20 minutes from
    // today" is refused.
    if (!shifted_ || shiftSeconds_ != 0 || day_ != DayForm::kNone) return false;
    // From here on the text counts as naming a day, not an instant. The current time of day no
    // longer plays a part, and a clock time may still be added.
    shifted_ = false;
    day_ = DayForm::kRelative;
    const CivilDate start = CivilFromDays(today + fromDay);
    // Months are added before days, the same order Resolve uses. "A week from tomorrow" has
    // fromDay 1 and shiftDays_ 7, which makes relativeDays_ 8.
    relativeDays_ = DaysFromCivil(AddMonths(start, shiftMonths_)) + shiftDays_ - today;
    return true;
  }

  // Set for an ISO text that carries its own offset; Resolve then prefers it to the reference's.
  void SetOwnOffset(int32_t offset) { ownOffset_ = offset; }

  // Nothing is returned when the parts contradict each other, when the date doesn't exist or
  // leaves the years 1 to 9999, or when the text lacks what the kind needs, such as a time for
  // kTime.
  std::optional<std::string> Resolve(DateTimeKind kind, const ReferenceTime& reference) const;

 private:
  // Nothing can mean that no day was said or that the day said doesn't exist; Resolve tells the
  // two apart by looking at day_.
  std::optional<int64_t> ResolveDay(int64_t today) const;
  // The seconds of the day the clock may be, earliest first (none, one or
  // two); a clock that contradicts its part of the day has none.
  int Candidates(std::array<int64_t, 2>& out) const;

  DayForm day_ = DayForm::kNone;
  int64_t relativeDays_ = 0;
  int32_t weekday_ = 0;
  WeekShift weekShift_ = WeekShift::kNone;
  int32_t month_ = 0;
  int32_t dayOfMonth_ = 0;
  int32_t year_ = 0;
  std::optional<int32_t> yearShift_;
  CivilDate date_;

  bool clock_ = false;
  int32_t hour_ = 0;
  int32_t minute_ = 0;
  int32_t second_ = 0;
  // When true, hour_ is on the 24-hour clock. When false, hour_ lies between 1 and 12 and may mean
  // either half of the day.
  bool fixed_ = false;
  bool meridiem_ = false;
  bool pmSaid_ = false;
  DayPart part_ = DayPart::kNone;

  bool shifted_ = false;
  int64_t shiftMonths_ = 0;
  int64_t shiftDays_ = 0;
  int64_t shiftSeconds_ = 0;

  std::optional<int32_t> ownOffset_;
};

// Division that rounds down, also below zero. A local time one second before 1970 must fall on day
// -1, where plain division would give day 0 and a negative second of the day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::optional<int64_t> SpokenDateTime::ResolveDay(int64_t today) const {
  const CivilDate now = CivilFromDays(today);
  switch (day_) {
    case DayForm::kNone: return std::nullopt;
    case DayForm::kRelative: return today + relativeDays_;
    case DayForm::kWeekday: {
      const int32_t current = WeekdayOfDays(today);
      const int64_t monday = today - current;
      switch (weekShift_) {
        // A bare weekday is its next occurrence, today included. With today a Wednesday (2),
        // friday gives (4 - 2 + 7) % 7 = 2 days and monday gives 5. Adding 7 keeps the dividend
        // from going negative.
        case WeekShift::kNone: return today + (weekday_ - current + 7) % 7;
        // With a shift word the weekday is taken from a calendar week that starts on Monday, so
        // the result may lie in the past: "this monday" said on a Wednesday is two days ago.
        case WeekShift::kThis: return monday + weekday_;
        // The weekday of the following week, not the nearest one ahead: "next friday" said on a
        // Wednesday is monday + 7 + 4, nine days from today.
        case WeekShift::kNext: return monday + 7 + weekday_;
        case WeekShift::kLast: return monday - 7 + weekday_;
      }
      return std::nullopt;
    }
    case DayForm::kMonthDay: {
      if (year_ != 0 || yearShift_) {
        // A year said outright, or by a word such as 明年, fixes the date. There is no search
        // forward, so the date may be past, and February 29 fails in a common year.
        const int32_t year = year_ != 0 ? year_ : now.year + *yearShift_;
        if (!IsValidDate(year, month_, dayOfMonth_)) return std::nullopt;
        return DaysFromCivil({year, month_, dayOfMonth_});
      }
      // The next such date on or after today (February 29 within 8 years).
      for (int32_t year = now.year; year <= now.year + 8; ++year) {
        // A common year is passed over for February 29. Eight years are enough across a century
        // without a leap day: from 2096-03-01 the search skips 2100 and ends at 2104-02-29.
        if (!IsValidDate(year, month_, dayOfMonth_)) continue;
        const int64_t days = DaysFromCivil({year, month_, dayOfMonth_});
        if (days >= today) return days;
      }
      return std::nullopt;
    }
    case DayForm::kDayOfMonth: {
      for (int64_t k = 0; k < 12; ++k) {
        // Stepping from the 1st keeps AddMonths from cutting the day. Months too short for the day
        // are then skipped: "the 31st" said on April 10 is May 31.
        const CivilDate month = AddMonths({now.year, now.month, 1}, k);
        if (!IsValidDate(month.year, month.month, dayOfMonth_)) continue;
        const int64_t days = DaysFromCivil({month.year, month.month, dayOfMonth_});
        if (days >= today) return days;
      }
      return std::nullopt;
    }
    case DayForm::kDate: return DaysFromCivil(date_);
  }
  return std::nullopt;
}

// Fills out from the front and returns how many entries count. Resolve depends on the order,
// earliest first: it takes the first one after now, and otherwise the last on a day that was said.
int SpokenDateTime::Candidates(std::array<int64_t, 2>& out) const {
  int32_t hour = hour_;
  if (!clock_) {
    if (part_ != DayPart::kNoon) return 0;  // "中午" alone is noon
    hour = 12;
  }
  const int64_t within = int64_t{minute_} * 60 + second_;
  if (meridiem_) {
    // Night is in neither group, so both "11 pm at night" and "2 am at night" stand.
    const bool morningPart = part_ == DayPart::kEarly || part_ == DayPart::kMorning;
    const bool laterPart = part_ == DayPart::kAfternoon || part_ == DayPart::kEvening;
    if ((pmSaid_ && morningPart) || (!pmSaid_ && laterPart)) return 0;  // "7 pm in the morning"
  }
  // After am or pm, or with a 24-hour time, hour_ is already final and gives one candidate.
  if (!clock_ || fixed_) {
    out[0] = int64_t{hour} * 3600 + within;
    return 1;
  }
  // An hour from 1 to 12 without am or pm.
  switch (part_) {
    case DayPart::kNone:
      // "7" gives 25,200 and 68,400, that is 07:00 and 19:00. "12" gives noon and 86,400, the
      // midnight at the end of the day.
      out[0] = int64_t{hour} * 3600 + within;
      out[1] = int64_t{hour + 12} * 3600 + within;
      return hour == 12 && within != 0 ? 1 : 2;  // "12:30" has no 24:30
    // 12 becomes 0, the midnight that begins the day, so 凌晨12点 lies at the start of the named day
    // and not at its end.
    case DayPart::kEarly: hour %= 12; break;
    case DayPart::kMorning: break;
    // 11 and 12 stay as they are, and smaller hours fall after noon: 中午1点 is 13:00.
    case DayPart::kNoon: hour = hour >= 11 ? hour : hour + 12; break;
    case DayPart::kAfternoon: hour = hour == 12 ? 12 : hour + 12; break;
    // 12 becomes 24, so 晚上12点 is the midnight that closes the day.
    case DayPart::kEvening: hour += 12; break;
    // Hours 1 to 4 are the small hours of the named day, the rest belong to its late end: 夜里2点 is
    // 02:00, 夜里11点 is 23:00 and 夜里12点 is 24:00.
    case DayPart::kNight: hour = hour <= 4 ? hour : hour + 12; break;
  }
  // A part of the day can push 12:30 to 24:30, which lies outside the day; that leaves no
  // candidate.
  if (hour == 24 && within != 0) return 0;
  out[0] = int64_t{hour} * 3600 + within;
  return 1;
}

// Works in local seconds throughout and looks up the offset at the very end. First comes the day,
// from the shift or from the day said, then the clock's candidates on that day, then the form the
// kind asks for.
std::optional<std::string> SpokenDateTime::Resolve(DateTimeKind kind,
                                                   const ReferenceTime& reference) const {
  const int64_t now = reference.now.localSeconds;
  const int64_t today = FloorDiv(now, kSecondsPerDay);
  std::optional<int64_t> shifted;
  if (shifted_) {
    if (day_ != DayForm::kNone) return std::nullopt;  // "in 2 days on friday"
    const int64_t second = now - today * kSecondsPerDay;
    const CivilDate date = AddMonths(CivilFromDays(today), shiftMonths_);
    // Months go first, with the day cut to the month's length, then days, then seconds. The
    // present second of the day is carried along, so "in 20 minutes" at 23:50 runs over into the
    // next day.
    shifted = (DaysFromCivil(date) + shiftDays_) * kSecondsPerDay + second + shiftSeconds_;
  }
  // The day is taken after the shift has been added, so it is right past midnight too. If a clock
  // time was also said, as in "in 2 days at 7", only this day is used and the shifted time of day
  // is dropped.
  const std::optional<int64_t> day =
      shifted ? std::optional<int64_t>(FloorDiv(*shifted, kSecondsPerDay)) : ResolveDay(today);
  if (day_ != DayForm::kNone && !day) return std::nullopt;  // "february 30th"

  std::array<int64_t, 2> candidates = {};
  const int count = Candidates(candidates);
  // A clock with no candidate contradicts its part of the day and fails. A part alone is no
  // failure: "tomorrow morning" still has a date, but gives nothing for a time.
  if ((clock_ || part_ == DayPart::kNoon) && count == 0) return std::nullopt;

  std::optional<int64_t> instant;
  if (count > 0) {
    if (day) {
      // On a day said: the first candidate after now, else the last.
      instant = *day * kSecondsPerDay + candidates[count - 1];
      // "Today at 7" said at 10:00 gives 19:00, as 07:00 has passed. Said at 20:00 both have
      // passed, and the last candidate set above, 19:00, stays.
      for (int k = 0; k < count; ++k) {
        const int64_t t = *day * kSecondsPerDay + candidates[k];
        if (t > now) {
          instant = t;
          break;
        }
      }
    } else {
      // A time alone: its next occurrence strictly after now.
      for (int64_t d = today; d <= today + 1 && !instant; ++d) {
        // Two days are enough, since even the first second of tomorrow is after now. "At 7" said
        // at 20:00 finds nothing left today and gives tomorrow 07:00.
        for (int k = 0; k < count; ++k) {
          const int64_t t = d * kSecondsPerDay + candidates[k];
          if (t > now) {
            instant = t;
            break;
          }
        }
      }
    }
  } else if (shifted) {
    // With no clock time the shifted instant itself is the answer, so "now" gives exactly the
    // reference time.
    instant = shifted;
  }

  // Relative days and shifts can run out of the years 1 to 9999, which the valid dates are held
  // to, so the range is checked on the result.
  const auto inRange = [](int64_t days) {
    const CivilDate date = CivilFromDays(days);
    return date.year >= 1 && date.year <= 9999;
  };
  switch (kind) {
    case DateTimeKind::kDate:
      // The day said; a time alone names none ("at 7" is no date).
      if (!day || !inRange(*day)) return std::nullopt;
      return FormatDate(CivilFromDays(*day));
    case DateTimeKind::kTime: {
      if (!instant) return std::nullopt;
      // Splitting the instant again turns 86,400 into 00:00:00 of the next day. For "friday at
      // midnight" the time is therefore 00:00:00 and the date-time falls on Saturday, while kDate
      // above still gives Friday.
      const int64_t d = FloorDiv(*instant, kSecondsPerDay);
      return FormatTime(*instant - d * kSecondsPerDay);
    }
    case DateTimeKind::kDateTime: {
      if (!instant || !inRange(FloorDiv(*instant, kSecondsPerDay))) return std::nullopt;
      // The reference is asked for the offset at the result's own instant, not at now, because the
      // two may lie on different sides of a clock change.
      const int32_t offset = ownOffset_ ? *ownOffset_ : reference.OffsetAt(*instant);
      return FormatDateTime({*instant, offset});
    }
  }
  return std::nullopt;
}

// A canonical ISO duration ("PT1H30M", "P7D") as months, days and seconds;
// nothing with a fraction.
struct Shift {
  int64_t months = 0;
  int64_t days = 0;
  int64_t seconds = 0;
};

// Reads digits into value and adds them to the right field when the unit letter comes. "P1DT2H30M"
// gives 1 day and 7,200 + 1,800 = 9,000 seconds. Years become 12 months and weeks 7 days, as Shift
// has no field for them.
std::optional<Shift> ShiftOfDuration(std::string_view iso) {
  if (iso.empty() || iso[0] != 'P') return std::nullopt;
  Shift shift;
  bool time = false;
  // -1 means that no digit has been read since the last unit, so a unit letter without a number is
  // refused.
  int64_t value = -1;
  for (size_t i = 1; i < iso.size(); ++i) {
    const char c = iso[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // The cap keeps the products below, at most value * 3600, far inside 64 bits.
      if (value > 100'000'000) return std::nullopt;
      continue;
    }
    if (c == 'T') {
      time = true;
      continue;
    }
    if (value < 0) return std::nullopt;  // "P1.5M": '.' ends up here
    switch (c) {
      case 'Y': shift.months += value * 12; break;
      // 'M' is minutes after the 'T' and months before it, which is why the position of 'T' is
      // remembered.
      case 'M': (time ? shift.seconds : shift.months) += time ? value * 60 : value; break;
      case 'W': shift.days += value * 7; break;
      case 'D': shift.days += value; break;
      case 'H': shift.seconds += value * 3600; break;
      case 'S': shift.seconds += value; break;
      default: return std::nullopt;
    }
    value = -1;
  }
  return shift;
}

// ---- English ---------------------------------------------------------------

template <size_t N>
int32_t IndexOf(const std::pair<std::string_view, int32_t> (&table)[N], const ValueToken& token) {
  // Returns the value stored beside the word, not its position, and -1 when the word is not there.
  // Monday is stored as 0, so weekday lookups must test for >= 0; tables that start at 1 may test
  // for > 0.
  if (token.kind != ValueToken::Kind::kWord) return -1;
  for (const auto& [word, value] : table) {
    if (token.text == word) return value;
  }
  return -1;
}

// The numbers must match WeekdayOfDays, Monday 0 to Sunday 6, because ResolveDay subtracts one
// from the other.
constexpr std::pair<std::string_view, int32_t> kWeekdays[] = {
    {"monday", 0}, {"mon", 0},      {"tuesday", 1}, {"tue", 1},    {"tues", 1},  {"wednesday", 2},
    {"wed", 2},    {"thursday", 3}, {"thu", 3},     {"thur", 3},   {"thurs", 3}, {"friday", 4},
    {"fri", 4},    {"saturday", 5}, {"sat", 5},     {"sunday", 6}, {"sun", 6},
};

constexpr std::pair<std::string_view, int32_t> kMonths[] = {
    {"january", 1},   {"jan", 1},   {"february", 2},  {"feb", 2},      {"march", 3},
    {"mar", 3},       {"april", 4}, {"apr", 4},       {"may", 5},      {"june", 6},
    {"jun", 6},       {"july", 7},  {"jul", 7},       {"august", 8},   {"aug", 8},
    {"september", 9}, {"sep", 9},   {"sept", 9},      {"october", 10}, {"oct", 10},
    {"november", 11}, {"nov", 11},  {"december", 12}, {"dec", 12},
};

constexpr std::pair<std::string_view, int32_t> kOnes[] = {
    {"one", 1}, {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},
    {"six", 6}, {"seven", 7}, {"eight", 8}, {"nine", 9},
};

constexpr std::pair<std::string_view, int32_t> kTeens[] = {
    {"ten", 10},     {"eleven", 11},  {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
    {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
};

// It stops at fifty, so Small reads words up to "fifty nine", enough for hours, minutes and days,
// while digits may reach 99.
constexpr std::pair<std::string_view, int32_t> kTens[] = {
    {"twenty", 20},
    {"thirty", 30},
    {"forty", 40},
    {"fifty", 50},
};

// Kept apart from the other ordinals because these can follow a tens word, as in "twenty first";
// the ones in kOrdinals stand alone.
constexpr std::pair<std::string_view, int32_t> kOrdinalOnes[] = {
    {"first", 1}, {"second", 2},  {"third", 3},  {"fourth", 4}, {"fifth", 5},
    {"sixth", 6}, {"seventh", 7}, {"eighth", 8}, {"ninth", 9},
};

constexpr std::pair<std::string_view, int32_t> kOrdinals[] = {
    {"tenth", 10},      {"eleventh", 11},   {"twelfth", 12},   {"thirteenth", 13},
    {"fourteenth", 14}, {"fifteenth", 15},  {"sixteenth", 16}, {"seventeenth", 17},
    {"eighteenth", 18}, {"nineteenth", 19}, {"twentieth", 20}, {"thirtieth", 30},
};

constexpr std::pair<std::string_view, int32_t> kParts[] = {
    {"morning", static_cast<int32_t>(DayPart::kMorning)},
    {"afternoon", static_cast<int32_t>(DayPart::kAfternoon)},
    {"evening", static_cast<int32_t>(DayPart::kEvening)},
    {"night", static_cast<int32_t>(DayPart::kNight)},
};

// What a look-ahead found: the value, and end, the position of the first token after it. The flags
// keep how it was written, since that decides whether a number may be a day, a minute or a settled
// hour.
struct NumberRead {
  int32_t value = 0;
  size_t end = 0;
  bool digits = false;       // written in digits
  bool leadingZero = false;  // "07"
  bool ordinal = false;      // "3rd", "third"
};

// Refuses a number token that holds anything but digits, such as a decimal point. maxLength also
// keeps the value small enough for DigitsValue.
bool IsPlainDigits(const ValueToken& token, size_t maxLength) {
  if (token.kind != ValueToken::Kind::kNumber || token.text.size() > maxLength) return false;
  for (char c : token.text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Does no checks of its own: callers pass digits only, at most four of them, so the sum can't
// overflow.
int32_t DigitsValue(std::string_view text) {
  int32_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Walks the tokens with one cursor, i_. The const readers Small, DayNumber, Year, Hundreds and
// Meridiem look ahead from a given position and report where they ended; the others move i_ once a
// reading is accepted. The token list is held by reference and must outlive the reader.
class EnglishReader {
 public:
  explicit EnglishReader(const ValueTokens& tokens) : t_(tokens) {}

  bool Read(SpokenDateTime& out) {
    // Each successful Step consumes at least one token, which is what ends this loop.
    while (i_ < t_.size()) {
      if (!Step(out)) return false;
    }
    return true;
  }

 private:
  // The bound is tested here, so callers can look several tokens ahead near the end of the text
  // and simply get false.
  bool Is(size_t at, std::string_view word) const { return at < t_.size() && t_[at].Is(word); }
  bool IsSymbol(size_t at, char c) const { return at < t_.size() && t_[at].IsSymbol(c); }

  // 0 to 99 in digits (at most two) or words: "7", "07", "twenty five", "oh five".
  std::optional<NumberRead> Small(size_t at) const {
    if (at >= t_.size()) return std::nullopt;
    NumberRead read;
    if (IsPlainDigits(t_[at], 2)) {
      read.value = DigitsValue(t_[at].text);
      read.end = at + 1;
      read.digits = true;
      // "07" is marked so that it can be taken as a 24-hour hour, or as minutes after an hour,
      // where a bare "7" could not.
      read.leadingZero = t_[at].text.size() == 2 && t_[at].text[0] == '0';
      return read;
    }
    if (const int32_t tens = IndexOf(kTens, t_[at]); tens > 0) {
      read.value = tens;
      read.end = at + 1;
      if (const int32_t ones = at + 1 < t_.size() ? IndexOf(kOnes, t_[at + 1]) : -1; ones > 0) {
        read.value += ones;
        read.end = at + 2;
      }
      return read;
    }
    // A spoken zero counts only in front of one to nine: "oh five" is 5 with leadingZero set,
    // which lets "seven oh five" be read as 7:05.
    if ((Is(at, "oh") || Is(at, "o") || Is(at, "zero")) && at + 1 < t_.size()) {
      if (const int32_t ones = IndexOf(kOnes, t_[at + 1]); ones > 0) {
        read.value = ones;
        read.end = at + 2;
        read.leadingZero = true;
        return read;
      }
    }
    int32_t value = IndexOf(kOnes, t_[at]);
    if (value < 0) value = IndexOf(kTeens, t_[at]);
    if (value < 0) return std::nullopt;
    read.value = value;
    read.end = at + 1;
    return read;
  }

  // A day of the month, 1 to 31: "3", "3rd", "third", "twenty first", "nineteen".
  std::optional<NumberRead> DayNumber(size_t at) const {
    if (at >= t_.size()) return std::nullopt;
    NumberRead read;
    if (IsPlainDigits(t_[at], 2)) {
      read.value = DigitsValue(t_[at].text);
      read.end = at + 1;
      read.digits = true;
      // The suffix is expected as a token of its own after the digits. It isn't matched to the
      // number, so any of the four will do.
      if (Is(at + 1, "st") || Is(at + 1, "nd") || Is(at + 1, "rd") || Is(at + 1, "th")) {
        read.ordinal = true;
        ++read.end;
      }
    } else if (const int32_t tens = IndexOf(kTens, t_[at]); tens > 0 && tens <= 30) {
      read.value = tens;
      read.end = at + 1;
      if (const int32_t ones = at + 1 < t_.size() ? IndexOf(kOrdinalOnes, t_[at + 1]) : -1;
          ones > 0) {
        read.value += ones;
        read.end = at + 2;
        read.ordinal = true;
      } else if (const int32_t cardinal = at + 1 < t_.size() ? IndexOf(kOnes, t_[at + 1]) : -1;
                 cardinal > 0) {
        // "Twenty one" is read as 21 but not as an ordinal, so Step takes it as a day only beside
        // a month's name.
        read.value += cardinal;
        read.end = at + 2;
      }
    } else if (int32_t ordinal = IndexOf(kOrdinalOnes, t_[at]);
               ordinal > 0 || IndexOf(kOrdinals, t_[at]) > 0) {
      read.value = ordinal > 0 ? ordinal : IndexOf(kOrdinals, t_[at]);
      read.end = at + 1;
      read.ordinal = true;
    } else if (int32_t cardinal = IndexOf(kOnes, t_[at]);
               cardinal > 0 || IndexOf(kTeens, t_[at]) > 0) {
      read.value = cardinal > 0 ? cardinal : IndexOf(kTeens, t_[at]);
      read.end = at + 1;
    } else {
      return std::nullopt;
    }
    // Catches digits such as "0" or "45" and word pairs past the month's end, such as "thirty
    // five".
    if (read.value < 1 || read.value > 31) return std::nullopt;
    return read;
  }

  // A year: four digits, or words ("two thousand and seventeen", "twenty
  // seventeen").
  std::optional<NumberRead> Year(size_t at) const {
    if (at >= t_.size()) return std::nullopt;
    NumberRead read;
    if (IsPlainDigits(t_[at], 4) && t_[at].text.size() == 4) {
      read.value = DigitsValue(t_[at].text);
      read.end = at + 1;
      return read;
    }
    // First finds the whole run of number words. Both readings below must use up this run to its
    // end, so no word of it is left behind to be taken for something else.
    size_t end = at;
    while (end < t_.size() && t_[end].kind == ValueToken::Kind::kWord &&
           (IndexOf(kOnes, t_[end]) > 0 || IndexOf(kTeens, t_[end]) > 0 ||
            IndexOf(kTens, t_[end]) > 0 || t_[end].Is("hundred") || t_[end].Is("thousand") ||
            t_[end].Is("and") || t_[end].Is("oh"))) {
      ++end;
    }
    if (end == at) return std::nullopt;
    if (std::optional<Decimal> value =
            ReadEnglishNumber(std::span<const ValueToken>(t_).subspan(at, end - at))) {
      const std::string& digits = value->integerDigits();
      // Just a whole number of four digits passes for a year; anything else goes on to the reading
      // in pairs.
      if (value->IsInteger() && !value->negative() && digits.size() == 4) {
        read.value = DigitsValue(digits);
        read.end = end;
        return read;
      }
    }
    // "twenty seventeen", "nineteen oh five": two pairs of digits.
    const std::optional<NumberRead> high = Small(at);
    if (!high || high->value < 10) return std::nullopt;
    const std::optional<NumberRead> low = Small(high->end);
    // The second pair must be at least ten or start with "oh": "nineteen oh five" is 19 * 100 + 5
    // = 1905, while "nineteen five" is no year.
    if (!low || low->end != end || (low->value < 10 && !low->leadingZero)) return std::nullopt;
    read.value = high->value * 100 + low->value;
    read.end = end;
    return read;
  }

  // "am", "pm", "a.m.", "p.m.": true for pm; the position after it.
  std::optional<bool> Meridiem(size_t at, size_t& end) const {
    if (Is(at, "am") || Is(at, "pm")) {
      end = at + 1;
      return t_[at].text == "pm";
    }
    if ((Is(at, "a") || Is(at, "p")) && IsSymbol(at + 1, '.') && Is(at + 2, "m")) {
      // The last full stop is optional, so "a.m" is read like "a.m."; end is written only when
      // something was found.
      end = at + 3 + (IsSymbol(at + 3, '.') ? 1 : 0);
      return t_[at].text == "p";
    }
    return std::nullopt;
  }

  // After a clock time: "am"/"pm", "o'clock", "hours".
  bool ClockTail(SpokenDateTime& out) {
    if (Is(i_, "o") && IsSymbol(i_ + 1, '\'') && Is(i_ + 2, "clock")) i_ += 3;
    size_t end = 0;
    if (const std::optional<bool> pm = Meridiem(i_, end)) {
      // Fails when the hour is already settled, so "19:00 pm" makes the text unreadable.
      if (!out.SetMeridiem(*pm)) return false;
      i_ = end;
    }
    return true;
  }

  // The order of the forms matters. "Ten past six" and "7:30" both begin with a number the last
  // form would accept as an hour, so the longer forms are tried first and the bare hour last.
  bool Clock(SpokenDateTime& out) {
    // "half past seven", "quarter to eight", "ten past six", "twenty to nine".
    size_t at = i_ + (Is(i_, "a") && Is(i_ + 1, "quarter") ? 1 : 0);
    std::optional<int32_t> minutes;
    size_t afterMinutes = at + 1;
    if (Is(at, "half")) {
      minutes = 30;
    } else if (Is(at, "quarter")) {
      minutes = 15;
    } else if (const std::optional<NumberRead> n = Small(at); n && n->value > 0 && n->value < 60) {
      minutes = n->value;
      afterMinutes = n->end;
      if (Is(afterMinutes, "minutes") || Is(afterMinutes, "minute") || Is(afterMinutes, "mins")) {
        ++afterMinutes;
      }
    }
    // Minutes count only with a word such as "past" or "to" behind them. Without one, i_ hasn't
    // moved and the forms below start again from the same token: "ten" may still be an hour.
    if (minutes &&
        (Is(afterMinutes, "past") || Is(afterMinutes, "after") || Is(afterMinutes, "to") ||
         Is(afterMinutes, "till") || Is(afterMinutes, "before"))) {
      const bool before = !Is(afterMinutes, "past") && !Is(afterMinutes, "after");
      std::optional<NumberRead> hour = Small(afterMinutes + 1);
      int32_t h = 0;
      bool fixed = false;
      size_t end = 0;
      if (hour && hour->value <= 23 &&
          !(hour->digits && hour->end < t_.size() && IsSymbol(hour->end, ':'))) {
        h = hour->value;
        end = hour->end;
      } else if (Is(afterMinutes + 1, "noon") || Is(afterMinutes + 1, "midnight")) {
        // Midnight is 24, so "ten to midnight" becomes 23:50 of the same day.
        h = Is(afterMinutes + 1, "noon") ? 12 : 24;
        fixed = true;
        end = afterMinutes + 2;
      } else {
        return false;
      }
      int32_t m = *minutes;
      // "Quarter to eight" steps back to hour 7 with 60 - 15 = 45 minutes. Hour 0 has no hour
      // before it within the day and is refused.
      if (before) {
        if (h == 0) return false;
        h -= 1;
        m = 60 - m;
        if (h == 0 && !fixed) h = 12;  // "quarter to one" is 12:45
      }
      if (!out.SetClock(h, m, 0, fixed || h == 23 || (h > 12 && h < 24))) return false;
      i_ = end;
      return ClockTail(out);
    }
    // "7:30", "19:00:00".
    if (i_ + 2 < t_.size() && IsPlainDigits(t_[i_], 2) && IsSymbol(i_ + 1, ':') &&
        IsPlainDigits(t_[i_ + 2], 2) && t_[i_ + 2].text.size() == 2) {
      const int32_t h = DigitsValue(t_[i_].text);
      const int32_t m = DigitsValue(t_[i_ + 2].text);
      int32_t s = 0;
      size_t end = i_ + 3;
      if (IsSymbol(end, ':') && end + 1 < t_.size() && IsPlainDigits(t_[end + 1], 2) &&
          t_[end + 1].text.size() == 2) {
        s = DigitsValue(t_[end + 1].text);
        end += 2;
      }
      // A leading zero marks the 24-hour style: "07:30" is the morning, while "7:30" may still be
      // 19:30.
      if (h > 23 || !out.SetClock(h, m, s, t_[i_].text.size() == 2 && t_[i_].text[0] == '0')) {
        return false;
      }
      i_ = end;
      return ClockTail(out);
    }
    // "eight hundred pm", "one thousand two hundred and thirty pm", "1930
    // hours": hours and minutes said as one number.
    if (std::optional<NumberRead> hundreds = Hundreds(i_)) {
      size_t end = 0;
      const std::optional<bool> pm = Meridiem(hundreds->end, end);
      const bool hours = Is(hundreds->end, "hours") || Is(hundreds->end, "hrs");
      // Without am, pm or "hours" the number isn't read as hours and minutes together, and the
      // form below gets its turn.
      if (pm || hours) {
        // 800 with pm is hour 8, minute 0 and then 20:00; "1930 hours" is 19:30. "Hours" settles
        // the hour as said, am and pm do so through SetMeridiem. SetClock refuses remainders above
        // 59.
        const int32_t h = hundreds->value / 100;
        const int32_t m = hundreds->value % 100;
        if (h > 23 || !out.SetClock(h, m, 0, hours)) return false;
        i_ = pm ? end : hundreds->end + 1;
        if (pm && !out.SetMeridiem(*pm)) return false;
        return true;
      }
    }
    // "7", "seven", "seven thirty", "6 30 am".
    const std::optional<NumberRead> hour = Small(i_);
    if (!hour || hour->value > 24) return false;
    int32_t m = 0;
    size_t end = hour->end;
    if (const std::optional<NumberRead> minute = Small(end);
        minute && minute->value < 60 && (minute->value >= 10 || minute->leadingZero)) {
      m = minute->value;
      end = minute->end;
    }
    // Minutes were joined only if at least ten or led by a zero, so "seven thirty" is 7:30. In
    // "seven five" the "five" stays behind, and the next step fails on it as a second clock time.
    if (!out.SetClock(hour->value, m, 0, hour->leadingZero)) return false;
    i_ = end;
    return ClockTail(out);
  }

  // A number of 100 to 2359 said as one: "eight hundred", "1930".
  std::optional<NumberRead> Hundreds(size_t at) const {
    if (at >= t_.size()) return std::nullopt;
    NumberRead read;
    if (IsPlainDigits(t_[at], 4) && t_[at].text.size() >= 3) {
      read.value = DigitsValue(t_[at].text);
      read.end = at + 1;
      return read.value <= 2359 ? std::optional<NumberRead>(read) : std::nullopt;
    }
    size_t end = at;
    bool scale = false;
    while (end < t_.size() && (IndexOf(kOnes, t_[end]) > 0 || IndexOf(kTeens, t_[end]) > 0 ||
                               IndexOf(kTens, t_[end]) > 0 || t_[end].Is("hundred") ||
                               t_[end].Is("thousand") || t_[end].Is("and"))) {
      // Needs "hundred" or "thousand" somewhere in the run, so that "seven thirty" isn't taken for
      // a single number.
      scale = scale || t_[end].Is("hundred") || t_[end].Is("thousand");
      ++end;
    }
    if (!scale) return std::nullopt;
    const std::optional<Decimal> value =
        ReadEnglishNumber(std::span<const ValueToken>(t_).subspan(at, end - at));
    if (!value || !value->IsInteger() || value->integerDigits().size() > 4) return std::nullopt;
    read.value = DigitsValue(value->integerDigits());
    read.end = end;
    return read.value >= 100 && read.value <= 2359 ? std::optional<NumberRead>(read) : std::nullopt;
  }

  // "in 20 minutes", "in an hour and a half".
  bool In(SpokenDateTime& out) {
    // The duration runs to the next "at" or "on", or to the end of the text, so "in two days at 7"
    // leaves "at 7" for the steps that follow.
    size_t end = i_ + 1;
    while (end < t_.size() && !t_[end].Is("at") && !t_[end].Is("on")) ++end;
    if (!ShiftFrom(i_ + 1, end, false, out)) return false;
    i_ = end;
    return true;
  }

  // The tokens [from, end) as a duration, as a shift from now.
  bool ShiftFrom(size_t from, size_t end, bool back, SpokenDateTime& out) const {
    if (from >= end) return false;
    // The tokens are joined again with single spaces, because the duration reader takes a text and
    // not tokens.
    std::u32string text;
    for (size_t k = from; k < end; ++k) {
      if (!text.empty()) text.push_back(U' ');
      for (char c : t_[k].text) text.push_back(static_cast<char32_t>(c));
    }
    const std::optional<std::string> duration = ReadDurationValue(text);
    const std::optional<Shift> shift = duration ? ShiftOfDuration(*duration) : std::nullopt;
    if (!shift) return false;
    // The sign goes on months, days and seconds alike: "an hour ago" is a shift of -3,600 seconds.
    const int64_t sign = back ? -1 : 1;
    return out.SetShift(sign * shift->months, sign * shift->days, sign * shift->seconds);
  }

  // "20 minutes from now", "a week from today", "two days later", "an hour ago".
  bool ShiftAround(SpokenDateTime& out, int64_t today) {
    if (triedAround_) return false;
    // Set before anything is tried, and on the reader itself, so a failed attempt isn't repeated
    // at later tokens.
    triedAround_ = true;
    size_t end = i_;
    while (end < t_.size() && !t_[end].Is("from") && !t_[end].Is("later") && !t_[end].Is("ago") &&
           !t_[end].Is("hence")) {
      ++end;
    }
    if (end == t_.size()) return false;
    const bool ago = t_[end].Is("ago");
    if (!ShiftFrom(i_, end, ago, out)) return false;
    i_ = end + 1;
    // "Later", "hence" and "ago" count from now as they stand. "From" must name its start: now
    // keeps the time of day, while today and tomorrow turn the shift into a plain day.
    if (t_[end].Is("from")) {
      if (Is(i_, "now")) {
        ++i_;
      } else if (Is(i_, "today") || Is(i_, "tomorrow")) {
        if (!out.ShiftToDay(Is(i_, "tomorrow") ? 1 : 0, today)) return false;
        ++i_;
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads one piece at i_. The tests run from the most specific to the least: named days, parts
  // and months first, then dates and shifts, and Clock last, because it accepts a bare number that
  // could belong to any of the others.
  bool Step(SpokenDateTime& out) {
    // Words that add nothing, but never end a text ("tomorrow at").
    if (Is(i_, "at") || Is(i_, "on") || Is(i_, "around") || Is(i_, "about") || Is(i_, "for") ||
        IsSymbol(i_, ',')) {
      ++i_;
      return i_ < t_.size();
    }
    if (IsSymbol(i_, '\'') && Is(i_ + 1, "s") && i_ > 0) {  // "today's"
      i_ += 2;
      return true;
    }
    // Days said by name.
    if (Is(i_, "today")) return Take(out.SetRelativeDay(0), 1);
    if (Is(i_, "tomorrow") || Is(i_, "tmrw")) return Take(out.SetRelativeDay(1), 1);
    if (Is(i_, "yesterday")) return Take(out.SetRelativeDay(-1), 1);
    if (Is(i_, "tonight")) {
      return Take(out.SetRelativeDay(0) && out.SetPart(DayPart::kEvening), 1);
    }
    // An offset of one token when "the" comes first; the day-of-month test further down uses it
    // too.
    const size_t the = Is(i_, "the") ? 1 : 0;
    if (Is(i_ + the, "day") && (Is(i_ + the + 1, "after") || Is(i_ + the + 1, "before")) &&
        Is(i_ + the + 2, Is(i_ + the + 1, "after") ? "tomorrow" : "yesterday")) {
      return Take(out.SetRelativeDay(Is(i_ + the + 1, "after") ? 2 : -2), the + 3);
    }
    // A shift of zero, so the result keeps the present time of day, which "today" would not.
    if (Is(i_, "now") || (Is(i_, "right") && Is(i_ + 1, "now"))) {
      return Take(out.SetShift(0, 0, 0), Is(i_, "now") ? 1 : 2);
    }
    // this / next / last.
    if (Is(i_, "this") || Is(i_, "next") || Is(i_, "last") || Is(i_, "coming")) {
      // "Coming" leaves the shift at kNone, so "coming friday" means the same as a bare "friday":
      // the next one, today included.
      const WeekShift shift = Is(i_, "this")   ? WeekShift::kThis
                              : Is(i_, "next") ? WeekShift::kNext
                              : Is(i_, "last") ? WeekShift::kLast
                                               : WeekShift::kNone;
      if (i_ + 1 < t_.size()) {
        if (const int32_t weekday = IndexOf(kWeekdays, t_[i_ + 1]); weekday >= 0) {
          return Take(out.SetWeekday(weekday, shift), 2);
        }
        if (const int32_t part = IndexOf(kParts, t_[i_ + 1]); part >= 0) {
          // "this morning", "last night"
          if (shift == WeekShift::kNext || shift == WeekShift::kNone) return false;
          return Take(out.SetRelativeDay(shift == WeekShift::kLast ? -1 : 0) &&
                          out.SetPart(static_cast<DayPart>(part)),
                      2);
        }
      }
      return false;  // "next week", "this weekend": periods
    }
    if (const int32_t weekday = IndexOf(kWeekdays, t_[i_]); weekday >= 0) {
      return Take(out.SetWeekday(weekday, WeekShift::kNone), 1);
    }
    // Parts of the day.
    if (Is(i_, "in") && Is(i_ + 1, "the") && i_ + 2 < t_.size() &&
        IndexOf(kParts, t_[i_ + 2]) >= 0) {
      return Take(out.SetPart(static_cast<DayPart>(IndexOf(kParts, t_[i_ + 2]))), 3);
    }
    if (const int32_t part = IndexOf(kParts, t_[i_]); part >= 0) {
      return Take(out.SetPart(static_cast<DayPart>(part)), 1);
    }
    if (Is(i_, "noon") || Is(i_, "midday") || Is(i_, "midnight")) {
      // 24 puts midnight at the end of the day: "tomorrow at midnight" is the last moment of
      // tomorrow, not its first.
      const int32_t hour = Is(i_, "midnight") ? 24 : 12;
      if (out.HasClock()) return Take(out.SettleTwelve(hour), 1);  // "12 noon"
      return Take(out.SetClock(hour, 0, 0, true), 1);
    }
    // "In the morning" and its like were taken above, so a duration is expected after this "in".
    if (Is(i_, "in")) return In(out);
    // Months and days of the month.
    if (const int32_t month = IndexOf(kMonths, t_[i_]); month > 0) return MonthFirst(month, out);
    // Only looks ahead. i_ stays put unless a month follows or the number can be nothing but a
    // day, so the 7 of "7 pm" is still there for the clock.
    if (const std::optional<NumberRead> day = DayNumber(i_ + the)) {
      size_t at = day->end;
      if (Is(at, "of")) ++at;
      if (at < t_.size()) {
        if (const int32_t month = IndexOf(kMonths, t_[at]); month > 0) {
          i_ = at + 1;
          return WithYear(month, day->value, out);
        }
      }
      // A bare "7" or "seven" is not a day by itself. It takes an ordinal, or "the" before digits
      // as in "the 3".
      if (day->ordinal || (the == 1 && day->digits)) {
        // "the 3rd", "on the third".
        if (!out.SetDayOfMonth(day->value)) return false;
        i_ = day->end;
        return true;
      }
    }
    // "2027-03-03".
    if (IsPlainDigits(t_[i_], 4) && t_[i_].text.size() == 4 && IsSymbol(i_ + 1, '-') &&
        i_ + 4 < t_.size() && IsPlainDigits(t_[i_ + 2], 2) && IsSymbol(i_ + 3, '-') &&
        IsPlainDigits(t_[i_ + 4], 2)) {
      const int32_t year = DigitsValue(t_[i_].text);
      const int32_t month = DigitsValue(t_[i_ + 2].text);
      const int32_t day = DigitsValue(t_[i_ + 4].text);
      // Must be checked here, because SetDate takes the date as it is. A text that is only an ISO
      // date was read before the reader ran; this serves a date inside a phrase, such as
      // "2027-03-03 at 7 pm".
      if (!IsValidDate(year, month, day)) return false;
      return Take(out.SetDate({year, month, day}), 5);
    }
    if (!triedAround_ && today_ && StartsAmount(i_)) {
      const size_t before = i_;
      // Works on a copy, because ShiftAround may have stored the shift before it fails on the word
      // after "from". The cursor is put back below for the same reason, and the number is then
      // tried as a clock time.
      SpokenDateTime trial = out;
      if (ShiftAround(trial, *today_)) {
        out = trial;
        return true;
      }
      i_ = before;
    }
    return Clock(out);
  }

  // A quick test for tokens that can begin an amount of time. It reads t_[at] directly, so at must
  // lie inside the text.
  bool StartsAmount(size_t at) const {
    return t_[at].kind == ValueToken::Kind::kNumber || Is(at, "a") || Is(at, "an") ||
           Is(at, "half") || IndexOf(kOnes, t_[at]) > 0 || IndexOf(kTeens, t_[at]) > 0 ||
           IndexOf(kTens, t_[at]) > 0;
  }

  // After a month's name: "march 3rd", "june fourteenth two thousand and
  // seventeen", "march 3, 2027".
  bool MonthFirst(int32_t month, SpokenDateTime& out) {
    const size_t the = Is(i_ + 1, "the") ? 1 : 0;
    const std::optional<NumberRead> day = DayNumber(i_ + 1 + the);
    if (!day) return false;  // "march" alone is a period
    i_ = day->end;
    return WithYear(month, day->value, out);
  }

  bool WithYear(int32_t month, int32_t day, SpokenDateTime& out) {
    // The comma is passed only together with a year. In "march 3, at 7" it stays for Step, which
    // skips it.
    const size_t comma = IsSymbol(i_, ',') ? 1 : 0;
    if (const std::optional<NumberRead> year = Year(i_ + comma)) {
      i_ = year->end;
      return out.SetMonthDay(month, day, year->value);
    }
    return out.SetMonthDay(month, day);
  }

  // The setter runs first, as an argument, and its result is handed through. The cursor moves even
  // on a failure, which does no harm because reading stops there.
  bool Take(bool ok, size_t count) {
    i_ += count;
    return ok;
  }

 public:
  // Must be called before Read; without a today, phrases such as "20 minutes from now" are not
  // tried.
  void SetToday(int64_t today) { today_ = today; }

 private:
  const ValueTokens& t_;
  size_t i_ = 0;
  bool triedAround_ = false;
  std::optional<int64_t> today_;
};

// ---- Chinese ---------------------------------------------------------------

bool StartsWith(WStringView text, size_t at, WStringView word) {
  // Near the end of the text the piece cut out is shorter than the word and so compares unequal.
  return text.substr(at, word.size()) == word;
}

// A character of a number that counts days, hours or minutes: digits and
// the units below 万.
bool IsCountCharacter(WChar c) {
  // 点 is left out because it parts the hour from the minutes: in 七点三十 the number has to stop after
  // 七.
  return IsAsciiDigit(c) || (IsChineseNumberCharacter(c) && c != U'点' && c != U'负' &&
                             c != U'負' && c != U'万' && c != U'萬' && c != U'亿' && c != U'億');
}

// Does for Chinese what EnglishReader does for English, but on characters, as there are no spaces
// to split words at. It keeps a view of the text, which must outlive the reader.
class ChineseReader {
 public:
  explicit ChineseReader(WStringView text) : s_(text) {}

  bool Read(SpokenDateTime& out) {
    while (i_ < s_.size()) {
      if (!Step(out)) return false;
    }
    return true;
  }

 private:
  bool At(WStringView word) const { return StartsWith(s_, i_, word); }

  // The number at i_, up to 9999; moves past it.
  std::optional<int32_t> Count() {
    const size_t start = i_;
    size_t end = i_;
    while (end < s_.size() && IsCountCharacter(s_[end])) ++end;
    // i_ is moved only on success, so after a failure the caller still stands where the number
    // began.
    if (end == start || end - start > 8) return std::nullopt;
    const std::optional<Decimal> value = ReadNumber(s_.substr(start, end - start));
    if (!value || !value->IsInteger() || value->negative() || value->integerDigits().size() > 4) {
      return std::nullopt;
    }
    i_ = end;
    return DigitsValue(value->integerDigits());
  }

  // Reads one piece at i_, with fixed words before numbers. The parts of the day have to be tested
  // before the week words: 上午 and 下午 begin with 上 and 下, which would otherwise be taken for "last"
  // and "next" and refused.
  bool Step(SpokenDateTime& out) {
    const WChar c = s_[i_];
    if (c == U' ') {
      ++i_;
      return true;
    }
    // Words that add nothing, but never end a text ("明天的").
    if (c == U'的' || c == U'在' || c == U',' || c == U'、') {
      ++i_;
      return i_ < s_.size();
    }
    if (At(U"左右")) return Take(true, 2);
    struct Word {
      WStringView word;
      int64_t days;
      DayPart part;
    };
    static constexpr Word kDays[] = {
        {U"大后天", 3, DayPart::kNone},   {U"大前天", -3, DayPart::kNone},
        {U"今天", 0, DayPart::kNone},     {U"今日", 0, DayPart::kNone},
        {U"明天", 1, DayPart::kNone},     {U"明日", 1, DayPart::kNone},
        {U"后天", 2, DayPart::kNone},     {U"昨天", -1, DayPart::kNone},
        {U"昨日", -1, DayPart::kNone},    {U"前天", -2, DayPart::kNone},
        {U"今晚", 0, DayPart::kEvening},  {U"明晚", 1, DayPart::kEvening},
        {U"昨晚", -1, DayPart::kEvening}, {U"今早", 0, DayPart::kMorning},
        {U"明早", 1, DayPart::kMorning},
    };
    for (const Word& w : kDays) {
      if (At(w.word)) {
        // Some words carry a part as well: 今晚 is today and evening. The part is skipped when there
        // is none, because SetPart would refuse kNone after another part, and 晚上 before 明天 would
        // fail.
        return Take(out.SetRelativeDay(w.days) && (w.part == DayPart::kNone || out.SetPart(w.part)),
                    w.word.size());
      }
    }
    struct Part {
      WStringView word;
      DayPart part;
    };
    static constexpr Part kChineseParts[] = {
        {U"早上", DayPart::kMorning}, {U"早晨", DayPart::kMorning}, {U"清晨", DayPart::kMorning},
        {U"上午", DayPart::kMorning}, {U"中午", DayPart::kNoon},    {U"下午", DayPart::kAfternoon},
        {U"傍晚", DayPart::kEvening}, {U"晚上", DayPart::kEvening}, {U"夜里", DayPart::kNight},
        {U"夜晚", DayPart::kNight},   {U"深夜", DayPart::kNight},   {U"半夜", DayPart::kNight},
        {U"凌晨", DayPart::kEarly},
    };
    for (const Part& p : kChineseParts) {
      if (At(p.word)) return Take(out.SetPart(p.part), p.word.size());
    }
    if (At(U"午夜")) return Take(out.SetClock(24, 0, 0, true), 2);
    // 正午 is the exact time 12:00, whereas 中午 above is a part of the day that can take an hour, as
    // in 中午1点.
    if (At(U"正午")) return Take(out.SetClock(12, 0, 0, true), 2);
    // 这/本/下/上 (个) 周/星期/礼拜 X.
    {
      // Looks ahead with its own position, so i_ is untouched if no week word follows and the text
      // goes on to the tests below.
      size_t at = i_;
      WeekShift shift = WeekShift::kNone;
      if (s_[at] == U'这' || s_[at] == U'本') {
        shift = WeekShift::kThis;
      } else if (s_[at] == U'下') {
        shift = WeekShift::kNext;
      } else if (s_[at] == U'上') {
        shift = WeekShift::kLast;
      }
      if (shift != WeekShift::kNone) {
        ++at;
        if (at < s_.size() && s_[at] == U'个') ++at;
      }
      const size_t week = StartsWith(s_, at, U"周")     ? 1
                          : StartsWith(s_, at, U"星期") ? 2
                          : StartsWith(s_, at, U"礼拜") ? 2
                                                        : 0;
      if (week > 0) {
        at += week;
        const int32_t weekday = at < s_.size() ? WeekdayOf(s_[at]) : -1;
        if (weekday < 0) return false;  // "下周", "周末": periods
        i_ = at + 1;
        return out.SetWeekday(weekday, shift);
      }
      if (shift != WeekShift::kNone) return false;  // "下个月"
    }
    struct Year {
      WStringView word;
      int32_t shift;
    };
    static constexpr Year kYears[] = {{U"今年", 0}, {U"明年", 1}, {U"去年", -1}};
    for (const Year& y : kYears) {
      if (At(y.word)) {
        // A month and a day must follow, so 明年 alone is refused as a period. Year 0 tells
        // SetMonthDay to use the shift instead.
        i_ += 2;
        return MonthDay(out, 0, y.shift);
      }
    }
    // A shift: "二十分钟后", "两个小时以后", "一个半小时后", "三天前".
    if (!triedShift_ && (IsCountCharacter(c) || c == U'半')) {
      // Tried once per text, at the first number or 半. If what stands before the mark is no
      // duration, the same number is read again below as a date or a clock time.
      triedShift_ = true;
      size_t mark = i_;
      while (mark < s_.size() && s_[mark] != U'后' && s_[mark] != U'前') ++mark;
      if (mark < s_.size()) {
        size_t end = mark;
        // Cuts 以 or 之 off 以后 and 之前, leaving just the duration for ReadDurationValue.
        if (end > i_ && (s_[end - 1] == U'以' || s_[end - 1] == U'之')) --end;
        if (const std::optional<std::string> duration =
                ReadDurationValue(s_.substr(i_, end - i_))) {
          const std::optional<Shift> shift = ShiftOfDuration(*duration);
          // The text was a duration, but one a shift can't hold, such as a fraction; it is refused
          // here and not read again as something else.
          if (!shift) return false;
          const int64_t sign = s_[mark] == U'前' ? -1 : 1;
          i_ = mark + 1;
          return out.SetShift(sign * shift->months, sign * shift->days, sign * shift->seconds);
        }
      }
    }
    if (IsCountCharacter(c)) return Numbered(out);
    return false;
  }

  // Takes the Chinese and the ASCII digit alike, with 日, 天, 七 and 7 for Sunday. The result is
  // numbered as in WeekdayOfDays, and -1 tells the caller that no weekday follows.
  static int32_t WeekdayOf(WChar c) {
    switch (c) {
      case U'一':
      case U'1': return 0;
      case U'二':
      case U'2': return 1;
      case U'三':
      case U'3': return 2;
      case U'四':
      case U'4': return 3;
      case U'五':
      case U'5': return 4;
      case U'六':
      case U'6': return 5;
      case U'日':
      case U'天':
      case U'七':
      case U'7': return 6;
      default: return -1;
    }
  }

  // A number and what follows it: 年 月 号 日 点 时, or ':' for "7:30".
  bool Numbered(SpokenDateTime& out) {
    const size_t start = i_;
    const std::optional<int32_t> value = Count();
    // A number has no meaning here without the character after it, so 七 at the end of a text is
    // refused.
    if (!value || i_ >= s_.size()) return false;
    const WChar next = s_[i_];
    if (next == U'年') {
      if (i_ - start < 2) return false;  // "3年" is no year
      ++i_;
      return MonthDay(out, *value, std::nullopt);
    }
    if (next == U'月') {
      // Goes back to the start of the number, because MonthDay reads the month itself, just as it
      // does after a year.
      i_ = start;
      return MonthDay(out, 0, std::nullopt);
    }
    if (next == U'号' || next == U'日') {
      ++i_;
      return out.SetDayOfMonth(*value);
    }
    if (next == U'点' || next == U'时') {
      ++i_;
      return Clock(out, *value);
    }
    if (next == U':') {
      ++i_;
      const size_t minuteStart = i_;
      while (i_ < s_.size() && IsAsciiDigit(s_[i_])) ++i_;
      if (i_ - minuteStart != 2) return false;
      const int32_t minute = (s_[minuteStart] - U'0') * 10 + (s_[minuteStart + 1] - U'0');
      // 2 + 3 is two hour digits, the colon and two minute digits. "07:30" is settled as morning,
      // while "7:30" is four characters long and stays open.
      const bool leadingZero = i_ - start >= 2 + 3 && s_[start] == U'0';
      return *value <= 23 && out.SetClock(*value, minute, 0, leadingZero);
    }
    return false;
  }

  // M月 (D号|D日)?, after a year (or 今年, 明年) or none.
  bool MonthDay(SpokenDateTime& out, int32_t year, std::optional<int32_t> yearShift) {
    const std::optional<int32_t> month = Count();
    if (!month || i_ >= s_.size() || s_[i_] != U'月') return false;
    ++i_;
    const std::optional<int32_t> day = Count();
    if (!day) return false;  // "三月" is a period
    // The closing 号 or 日 may be missing: 三月五 is read as March 5.
    if (i_ < s_.size() && (s_[i_] == U'号' || s_[i_] == U'日')) ++i_;
    return out.SetMonthDay(*month, *day, year, yearShift);
  }

  // After "七点": 钟, 半, 一刻, 三刻, 整, or minutes (and seconds).
  bool Clock(SpokenDateTime& out, int32_t hour) {
    if (i_ < s_.size() && s_[i_] == U'钟') ++i_;
    int32_t minute = 0;
    int32_t second = 0;
    if (At(U"半")) {
      minute = 30;
      ++i_;
    } else if (At(U"一刻")) {
      minute = 15;
      i_ += 2;
    } else if (At(U"两刻") || At(U"二刻")) {
      minute = 30;
      i_ += 2;
    } else if (At(U"三刻")) {
      minute = 45;
      i_ += 2;
    } else if (At(U"整")) {
      ++i_;
    } else if (i_ < s_.size() && IsCountCharacter(s_[i_])) {
      const size_t before = i_;
      const std::optional<int32_t> m = Count();
      if (!m) return false;
      // 分钟 has to be tested before 分, which would match its first character and leave 钟 unread.
      if (At(U"分钟")) {
        i_ += 2;
      } else if (At(U"分")) {
        ++i_;
      } else if (At(U"秒")) {
        i_ = before;  // not minutes
        return false;
      }
      minute = *m;
      // Count took every number character in a row, so another number here can only come after 分.
      // It must be seconds: 七点五分十秒 is 7:05:10.
      if (i_ < s_.size() && IsCountCharacter(s_[i_])) {
        const std::optional<int32_t> s = Count();
        if (!s || !At(U"秒")) return false;
        ++i_;
        second = *s;
      }
    }
    // Never marked as settled here; SetClock settles 0 and hours above 12 itself. For the rest, a
    // part said before or after, as in 晚上七点, is applied in Candidates.
    return out.SetClock(hour, minute, second, false);
  }

  bool Take(bool ok, size_t count) {
    i_ += count;
    return ok;
  }

  WStringView s_;
  size_t i_ = 0;
  bool triedShift_ = false;
};

}  // namespace

// The entry point, and nothing is returned when the text can't be read as the kind asked for. The
// kind doesn't steer the reading, only the final Resolve, so a full date and time asked for as
// kDate gives its date.
std::optional<std::string> ReadDateTimeValue(DateTimeKind kind, WStringView text,
                                             const ReferenceTime& reference) {
  if (text.size() > kMaxValueTextLength) return std::nullopt;
  WString normalized = NormalizeValueText(text);
  if (normalized.empty()) return std::nullopt;
  for (WChar& c : normalized) {
    if (c == U'\u2019') c = U'\'';  // "today’s"
  }
  // The canonical forms read back as themselves.
  std::string ascii;
  for (WChar c : normalized) {
    if (c >= 0x80) {
      // A single character outside ASCII empties the copy, and an empty copy skips the ISO forms
      // below.
      ascii.clear();
      break;
    }
    ascii.push_back(static_cast<char>(c));
  }
  SpokenDateTime spoken;
  // Rounded down as in Resolve, so that a day counted from today in the reader means the same day
  // there.
  const int64_t today = FloorDiv(reference.now.localSeconds, kSecondsPerDay);
  if (!ascii.empty()) {
    if (const std::optional<IsoDateTime> iso = ParseIsoDateTime(ascii)) {
      spoken.SetDate(iso->date);
      // The second of the day is split again: 70,205 gives hour 19, minute 1170 % 60 = 30 and
      // second 5. The hour is passed as settled, so an ISO "07:00" is never moved to the evening.
      spoken.SetClock(static_cast<int32_t>(iso->secondOfDay / 3600),
                      static_cast<int32_t>(iso->secondOfDay / 60 % 60),
                      static_cast<int32_t>(iso->secondOfDay % 60), true);
      if (iso->offsetSeconds) spoken.SetOwnOffset(*iso->offsetSeconds);
      return spoken.Resolve(kind, reference);
    }
    if (const std::optional<CivilDate> date = ParseIsoDate(ascii)) {
      spoken.SetDate(*date);
      return spoken.Resolve(kind, reference);
    }
    if (const std::optional<int64_t> time = ParseIsoTime(ascii)) {
      spoken.SetClock(static_cast<int32_t>(*time / 3600), static_cast<int32_t>(*time / 60 % 60),
                      static_cast<int32_t>(*time % 60), true);
      return spoken.Resolve(kind, reference);
    }
  }
  // The tokenizer decides the language. Once it has given tokens, a phrase the English reader
  // can't follow is refused and not tried as Chinese.
  if (std::optional<ValueTokens> tokens = EnglishTokens(normalized)) {
    EnglishReader reader(*tokens);
    reader.SetToday(today);
    if (!reader.Read(spoken)) return std::nullopt;
  } else {
    ChineseReader reader(normalized);
    if (!reader.Read(spoken)) return std::nullopt;
  }
  return spoken.Resolve(kind, reference);
}

}  // namespace lumen
