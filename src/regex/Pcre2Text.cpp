/*
 * Appends the pieces of a pattern to a caller's string, leaving what it already holds in place;
 * literals that cannot stand for themselves fall back to the hex escape.
 */
#include "regex/Pcre2Text.h"

#include <cstdio>
#include <string>

#include "regex/ClassicLocale.h"

namespace lumen::regex {

void AppendHexEscape(WChar c, WString* out) {
  // The longest escape, \x{ffffffff}, takes 12 characters plus the terminating NUL, so 16 always
  // suffice and n is the full length.
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c));
  out->append(buffer, buffer + n);
}

void AppendDecimal(int64_t value, WString* out) {
  const std::string digits = std::to_string(value);
  out->append(digits.begin(), digits.end());
}

void AppendLiteral(WChar c, WString* out) {
  const bool plainAscii =
      (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  const bool plainWide = c >= 0x80 && c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF);
  if (plainAscii || plainWide) {
    out->push_back(c);
  } else {
    AppendHexEscape(c, out);
  }
}

void AppendQuantifier(int64_t min, int64_t max, WString* out) {
  if (min == 0 && max == kUnbounded) {
    out->push_back(U'*');
  } else if (min == 1 && max == kUnbounded) {
    out->push_back(U'+');
  } else if (min == 0 && max == 1) {
    out->push_back(U'?');
  } else {
    out->push_back(U'{');
    AppendDecimal(min, out);
    // Equal bounds need one number: 3 to 3 gives {3}, 2 to 5 gives {2,5}, and 2 to kUnbounded
    // gives {2,}.
    if (max != min) {
      out->push_back(U',');
      if (max != kUnbounded) AppendDecimal(max, out);
    }
    out->push_back(U'}');
  }
}

}  // namespace lumen::regex
