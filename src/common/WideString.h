// Wide text inside the engine: 32-bit units, each holding one whole code
// point. Positions and lengths everywhere in the engine count these units.
#ifndef LUMEN_COMMON_WIDE_STRING_H_
#define LUMEN_COMMON_WIDE_STRING_H_

#include <string>
#include <string_view>

namespace lumen {

using WChar = char32_t;
using WString = std::u32string;
using WStringView = std::u32string_view;

}  // namespace lumen

#endif  // LUMEN_COMMON_WIDE_STRING_H_
