// The engine's one UTF-8 conversion, in both directions. Stateless: safe to
// call from any number of threads at once.
#ifndef LUMEN_COMMON_UTF8_H_
#define LUMEN_COMMON_UTF8_H_

#include <string>
#include <string_view>

#include "common/WideString.h"

namespace lumen {

// UTF-8 to wide text, one unit per code point. Lead bytes C0-DF, E0-EF,
// F0-F7, F8-FB and FC-FF start sequences of 2 to 6 bytes; overlong forms and
// encoded surrogates are accepted; a byte-order mark becomes U+FEFF.
// Throws std::range_error("bad conversion") on a stray continuation byte, a
// bad continuation byte, a value above 0x10FFFF or a cut-off sequence.
WString Utf8ToWide(std::string_view text);

// Wide text to UTF-8: 1 to 4 bytes per unit. Never fails; a unit above
// 0x1FFFFF (which no conversion from UTF-8 produces) becomes U+FFFD.
std::string WideToUtf8(WStringView text);

}  // namespace lumen

#endif  // LUMEN_COMMON_UTF8_H_
