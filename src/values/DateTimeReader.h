// The date and time readers: a slot's text, English or Chinese, read as what
// it names and resolved against a reference instant (CivilTime.h), to ISO
// 8601: a date "2027-01-05", a time "19:00:00", a date and time with the
// offset in force "2027-01-05T19:00:00+08:00". docs/values.md holds the
// grammar of each language and the rules with examples.
//
// A text is read in two steps: first into what it says (SpokenDateTime: a
// day, a clock time, a part of the day, a shift from now), then resolved for
// the slot's kind. A text that does not read whole, names a period ("next
// week", "三月"), or lacks what the kind needs (a date alone for a date and
// time) gives nothing.
//
// Integers only; each reader makes one pass over the text's tokens with a
// bounded look-ahead, so the work is linear in the text (at most
// kMaxValueTextLength code points, ValueText.h).
#ifndef LUMEN_VALUES_DATE_TIME_READER_H_
#define LUMEN_VALUES_DATE_TIME_READER_H_

#include <optional>
#include <string>

#include "common/WideString.h"
#include "values/CivilTime.h"

namespace lumen {

enum class DateTimeKind { kDate, kTime, kDateTime };

std::optional<std::string> ReadDateTimeValue(DateTimeKind kind, WStringView text,
                                             const ReferenceTime& reference);

}  // namespace lumen

#endif  // LUMEN_VALUES_DATE_TIME_READER_H_
