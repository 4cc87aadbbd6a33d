// Wide text inside the engine: 32-bit units, each holding one whole code
// point. Positions and lengths everywhere in the engine count these units.
#ifndef LUMEN_COMMON_WIDE_STRING_H_
#define LUMEN_COMMON_WIDE_STRING_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lumen {

using WChar = char32_t;
using WString = std::u32string;
using WStringView = std::u32string_view;

// Hashes wide text and views of it alike, so that a map keyed by WString
// (with std::equal_to<>) can be searched with a WStringView.
struct WideTextHash {
  using is_transparent = void;
  size_t operator()(WStringView text) const { return std::hash<WStringView>()(text); }
};

}  // namespace lumen

#endif  // LUMEN_COMMON_WIDE_STRING_H_
