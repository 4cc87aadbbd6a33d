// Character sets of the classic ("C") locale, as the standard library's wide
// regular expressions see them when the host has not changed the global
// locale: every class is ASCII only. Shared by both translators.
#ifndef LUMEN_COMMON_REGEX_CLASSIC_LOCALE_H_
#define LUMEN_COMMON_REGEX_CLASSIC_LOCALE_H_

#include <vector>

#include "common/WideString.h"

namespace lumen::regex {

// An inclusive range of code points.
struct CodeRange {
  WChar first;
  WChar last;
};
using RangeList = std::vector<CodeRange>;

// Highest unit a subject can hold (the UTF-8 conversion rejects more).
inline constexpr WChar kMaxCodePoint = 0x10FFFF;

// Appends to *out the members of a named class ([:name:]): d w s alnum
// alpha blank cntrl digit graph lower print punct space upper xdigit, the
// name in any ASCII case. Returns false (out untouched) for any other name.
bool LookupClassRanges(WStringView name, RangeList* out);

// A collating element ([.name.]): one of the 128 classic-locale names of
// the characters 0x00-0x7F ("NUL", "tab", "space", "hyphen", "zero", ...;
// a letter is named by itself). Case-sensitive. Returns false for anything
// else, including a single non-letter character such as "0" or "-".
bool LookupCollatingElement(WStringView name, WChar* out);

// The members of the equivalence class of c ([=c=]): c and, for an ASCII
// letter, its other case.
RangeList EquivalenceClass(WChar c);

// Sorted, with overlapping and adjacent ranges merged.
RangeList NormalizeRanges(RangeList ranges);

// Every code point from 0 to kMaxCodePoint not in ranges.
RangeList ComplementRanges(const RangeList& ranges);

// The ranges as one PCRE2 item that needs no compile option: a bracket of
// \x{...} ranges, or "(?!)" when empty. Avoids PCRE2 class items (POSIX
// classes, \D, \W) whose combination loses characters above 255.
WString EmitRanges(const RangeList& ranges);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_CLASSIC_LOCALE_H_
