#include "common/regex/Pcre2Text.h"

#include <cstdio>
#include <string>

#include "common/regex/ClassicLocale.h"

namespace lumen::regex {

void AppendHexEscape(WChar c, WString* out) {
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

}  // namespace lumen::regex
