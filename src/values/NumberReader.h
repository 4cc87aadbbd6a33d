// The number reader: a slot's text as an exact decimal, in one of three
// grammars (docs/values.md has them with examples). The text is first
// normalized (ValueText.h: fullwidth digits and signs are ASCII, English
// words case-folded), then tried as digits, as English words, as Chinese
// numerals; the whole text must read, or the answer is nothing.
//
// Digits:
//   number   := sign? (grouped | plain) ('.' digit+)? | sign? '.' digit+
//   sign     := '+' | '-'
//   grouped  := digit{1,3} (',' digit{3})+        "1,000"  "12,345,678"
//   plain    := digit+                            "0007" is 7
//   and a digit number followed by one scale word: "2 million", "1.5 thousand".
//
// English (words separated by spaces or hyphens):
//   number   := sign? (integer | 'zero') fraction?
//             | sign? integer? 'dozen'            "a dozen" 12, "two dozen" 24
//             | 'half' | 'a half'                 0.5
//   sign     := 'minus' | 'negative' | 'plus' | '-' | '+'
//   fraction := 'point' digitword+                "two point five" 2.5
//             | 'and' 'a' 'half'                  "one and a half" 1.5
//   integer  := (group scale ('and')?)* group?    scales decreasing, each once
//   scale    := 'thousand' | 'million' | 'billion'   (a group before one < 1000)
//   group    := (small | 'a') 'hundred' ('and'? small)? | small
//   small    := ones | teen | tens ones?          "twenty five", "twenty-five"
//   digitword:= 'zero' | 'oh' | 'o' | ones
//   "twelve hundred" is 1200; 'a' only opens a number ("a hundred", "a thousand").
//
// Chinese:
//   number   := '负'? integer ('点' cdigit+)?     "负四" -4, "二点五" 2.5
//             | cdigit cdigit+                    read digit by digit: "二〇二五" 2025
//             | decimal big+                      "3.5万" 35000
//   integer  := (section '亿')? (section '万')? section?   "三万五千", "一万亿"
//   section  := (digit unit)* digit?   units 千 百 十 decreasing; '零' fills a gap
//   "十五": a leading 十 is 一十; "一百五" is 150 and "两千五" 2500 (a last
//   digit after a unit, without 零, counts one place below it); "两" only
//   before a unit or alone; a run of ASCII digits stands for one digit, or
//   for a whole section before 万 or 亿 ("3万", "12万5千").
//   cdigit   := 〇 零 一 二 三 四 五 六 七 八 九, ASCII digits
//
// Every result holds at most kMaxValueDigits digits (Decimal.h), integers
// from words at most 10^16; past that, nothing. No reader recurses, and
// each is linear in its text (at most kMaxValueTextLength code points).
#ifndef LUMEN_VALUES_NUMBER_READER_H_
#define LUMEN_VALUES_NUMBER_READER_H_

#include <optional>
#include <span>
#include <string>

#include "common/WideString.h"
#include "values/Decimal.h"
#include "values/ValueText.h"

namespace lumen {

// The whole text as a number, in any of the grammars; its canonical text is
// ToString(). The text need not be normalized.
std::optional<Decimal> ReadNumber(WStringView text);

// The pieces, for the percent and duration readers; each takes normalized
// text or its tokens.
std::optional<Decimal> ReadDigitNumber(WStringView normalized);
std::optional<Decimal> ReadEnglishNumber(std::span<const ValueToken> tokens);
std::optional<Decimal> ReadChineseNumber(WStringView normalized);

// A character of the Chinese grammar (digits, units, 点, 负).
bool IsChineseNumberCharacter(WChar c);

}  // namespace lumen

#endif  // LUMEN_VALUES_NUMBER_READER_H_
