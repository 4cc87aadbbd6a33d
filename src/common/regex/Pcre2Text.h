// Pieces of PCRE2 pattern text, shared by the translators. Patterns are
// compiled without UTF, so each 32-bit unit is one character and any value
// may be written with \x{...}.
#ifndef LUMEN_COMMON_REGEX_PCRE2_TEXT_H_
#define LUMEN_COMMON_REGEX_PCRE2_TEXT_H_

#include <cstdint>

#include "common/WideString.h"

namespace lumen::regex {

// Appends c as \x{hex}.
void AppendHexEscape(WChar c, WString* out);

// Appends value in decimal digits.
void AppendDecimal(int64_t value, WString* out);

// Appends c as a literal: ASCII letters and digits and non-ASCII code points
// stand for themselves; everything else (ASCII punctuation and controls,
// surrogates, values past U+10FFFF) is written as \x{...}, so that no
// character is special.
void AppendLiteral(WChar c, WString* out);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_PCRE2_TEXT_H_
