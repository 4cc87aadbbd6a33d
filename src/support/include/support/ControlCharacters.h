// Writing outside text into a log line so that it stays one line.
//
// A value from outside (a gray entry, a URL, a host's error text) may hold
// line ends or terminal escape sequences; printed as they are, they could
// forge a line of their own or rewrite what a terminal shows. Escaped, they
// are visible and harmless.
#ifndef LUMEN_COMMON_CONTROL_CHARACTERS_H_
#define LUMEN_COMMON_CONTROL_CHARACTERS_H_

#include <string>
#include <string_view>

namespace lumen {

// True for the C0 controls (0x00-0x1F) and DEL (0x7F).
constexpr bool IsControlCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// text with every control character written out: CR as \r, LF as \n, tab as
// \t, every other C0 control and DEL as \x followed by two lower-case hex
// digits (ESC is \x1b). Every other byte, also a backslash and any byte
// above 0x7F, is kept as it is, so a text without control characters comes
// back unchanged.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace lumen

#endif  // LUMEN_COMMON_CONTROL_CHARACTERS_H_
