// The readers behind the "valueKinds" of a configuration: a slot's text to
// its canonical value, or nothing when the text does not read as the kind.
// No reader throws; each reads at most kMaxValueTextLength code points
// (ValueText.h) and holds at most kMaxValueDigits digits (Decimal.h).
//
// number: NumberReader.h's grammars; the value is the canonical decimal
//   text: "1,000" -> "1000", "twenty-five" -> "25", "两千" -> "2000",
//   "+3" -> "3", "-0" -> "0", "2.50" -> "2.5".
//
// percent: the number a percentage names, in the number's canonical text.
//   percent := number ('%' | 'percent' | 'per cent')   "50%", "50 %", "fifty percent"
//            | '百分之' number                          "百分之五十", "百分之二点五"
//            | number                                   a bare number: the slot's
//                                                       vocabulary says it is a percentage
//   A fullwidth '％' is '%'. "%" or "百分之" alone, and "百分" (not a number), read as nothing.
//
// duration: ISO 8601, each unit as it was said (90 seconds stay "PT90S").
//   English:
//     duration  := component (('and' | ',')? component)*
//     component := amount unit ('and' 'a' 'half')?       "an hour and a half"
//                | 'half' ('a' | 'an') unit             "half an hour"
//     amount    := 'a' | 'an' | number (not negative)     "1.5", "two and a half"
//     unit      := second(s) sec(s) s | minute(s) min(s) | hour(s) hr(s) h
//                | day(s) | week(s) | month(s) | year(s) yr(s)
//   Chinese:
//     duration  := component (('又' | '和')? component)*
//     component := amount '个'? '半'? unit '半'?           "一个半小时", "一年半"
//                | '半' '个'? unit                        "半小时", "半个月"
//     amount    := number (not negative)                   "两", "10", "1.5"
//     unit      := 秒 秒钟 | 分 分钟 | 小时 钟头 | 天 日 | 周 星期 礼拜 | 个月 | 年
//   (月 only after 个 or 半: "三月" is March.) Units come largest first, each
//   once ("20 minutes 1 hour" reads as nothing). Weeks are written as days
//   ("a week" -> "P7D"), so they combine with days ("1 week 2 days" ->
//   "P9D"). A fraction goes down to the next unit where it converts exactly:
//   "1.5 hours" -> "PT1H30M", "1.5 days" -> "P1DT12H", "1.5 years" ->
//   "P1Y6M", "0.5 minutes" -> "PT30S"; months and seconds keep theirs
//   ("P1.5M", "PT2.5S"). A unit left at zero by that is not written
//   ("half an hour" -> "PT30M"); one said as zero is ("0 minutes" -> "PT0M").
//
// date, time, datetime: DateTimeReader.h; relative to a reference instant
// ("tomorrow" is the day after the reference's), the host's clock and time
// zone when none is given.
#ifndef LUMEN_VALUES_VALUE_READERS_H_
#define LUMEN_VALUES_VALUE_READERS_H_

#include <optional>
#include <string>

#include "common/WideString.h"
#include "config/NluConfig.h"
#include "values/CivilTime.h"

namespace lumen {

std::optional<std::string> ReadNumberValue(WStringView text);
std::optional<std::string> ReadPercentValue(WStringView text);
std::optional<std::string> ReadDurationValue(WStringView text);

// The reader of kind; the date kinds resolve against reference, or, when it
// is null, the host's clock read for this call.
std::optional<std::string> ReadValue(ValueKind kind, WStringView text,
                                     const ReferenceTime* reference = nullptr);

// True for the kinds read relative to a reference instant.
bool IsDateTimeKind(ValueKind kind);

}  // namespace lumen

#endif  // LUMEN_VALUES_VALUE_READERS_H_
