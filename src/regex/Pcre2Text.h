// Pieces of PCRE2 pattern text, shared by the translators. Patterns are
// compiled without UTF, so each 32-bit unit is one character and any value
// may be written with \x{...}.
#ifndef LUMEN_COMMON_REGEX_PCRE2_TEXT_H_
#define LUMEN_COMMON_REGEX_PCRE2_TEXT_H_

#include <cstdint>

#include "common/WideString.h"

namespace lumen::regex {

// The maximum of a repeat without one.
inline constexpr int64_t kUnbounded = -1;

// Appends c as \x{hex}.
void AppendHexEscape(WChar c, WString* out);

// Appends value in decimal digits.
void AppendDecimal(int64_t value, WString* out);

// Appends c as a literal: ASCII letters and digits and non-ASCII code points
// stand for themselves; everything else (ASCII punctuation and controls,
// surrogates, values past U+10FFFF) is written as \x{...}, so that no
// character is special.
void AppendLiteral(WChar c, WString* out);

// Appends the quantifier for min to max repeats (max kUnbounded for no
// bound) in its shortest form: *, +, ?, {n}, {n,} or {n,m}.
// REQUIRES: 0 <= min, and min <= max unless max is kUnbounded.
void AppendQuantifier(int64_t min, int64_t max, WString* out);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_PCRE2_TEXT_H_
