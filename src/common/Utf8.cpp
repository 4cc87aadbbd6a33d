#include "common/Utf8.h"

#include <stdexcept>

namespace lumen {

namespace {

[[noreturn]] void ThrowBadConversion() { throw std::range_error("bad conversion"); }

}  // namespace

WString Utf8ToWide(std::string_view text) {
  WString out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned lead = *p++;
    if (lead < 0x80) {
      out.push_back(static_cast<WChar>(lead));
      continue;
    }
    int trail;
    uint32_t value;
    uint32_t least;  // the smallest value of this length: below it is overlong
    if (lead < 0xC2) {
      // A continuation byte cannot start a character; C0 and C1 start
      // only overlong forms.
      ThrowBadConversion();
    } else if (lead < 0xE0) {
      trail = 1;
      value = lead & 0x1F;
      least = 0x80;
    } else if (lead < 0xF0) {
      trail = 2;
      value = lead & 0x0F;
      least = 0x800;
    } else if (lead < 0xF5) {
      trail = 3;
      value = lead & 0x07;
      least = 0x10000;
    } else {
      ThrowBadConversion();  // F5-FF: past U+10FFFF, or no UTF-8 at all
    }
    if (end - p < trail) ThrowBadConversion();
    for (int i = 0; i < trail; ++i) {
      const unsigned byte = *p++;
      if ((byte & 0xC0) != 0x80) ThrowBadConversion();
      value = (value << 6) | (byte & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      ThrowBadConversion();
    }
    out.push_back(static_cast<WChar>(value));
  }
  return out;
}

std::string WideToUtf8(WStringView text) {
  std::string out;
  out.reserve(text.size());
  for (WChar ch : text) {
    uint32_t c = static_cast<uint32_t>(ch);
    if (c > 0x1FFFFF) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace lumen
