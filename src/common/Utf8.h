// The engine's one UTF-8 conversion, in both directions. Stateless: safe to
// call from any number of threads at once.
#ifndef LUMEN_COMMON_UTF8_H_
#define LUMEN_COMMON_UTF8_H_

#include <string>
#include <string_view>

#include "common/WideString.h"

namespace lumen {

// UTF-8 to wide text, one unit per code point, read strictly: a
// byte-order mark becomes U+FEFF. Throws std::range_error("bad
// conversion") on a stray continuation byte, a bad continuation byte, a
// cut-off sequence, an overlong form (C0 80 for U+0000 included), an
// encoded surrogate (ED A0 80), a value above 0x10FFFF and the lead bytes
// F5-FF (no UTF-8 sequence starts with them).
WString Utf8ToWide(std::string_view text);

// Wide text to UTF-8: 1 to 4 bytes per unit. Never fails; a unit above
// 0x1FFFFF (which no conversion from UTF-8 produces) becomes U+FFFD.
std::string WideToUtf8(WStringView text);

}  // namespace lumen

#endif  // LUMEN_COMMON_UTF8_H_
