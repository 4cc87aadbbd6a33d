// Strict UTF-8 sequences and JSON string literals, header-only: the engine
// and the tool take them through lumen_support (support/Utf8Text.h), and the
// Python module, which links liblumen_nlu's C interface and no library of
// its own, through this header, so that every JSON string of an answer is
// written by one copy of the code.
#ifndef LUMEN_SUPPORT_JSON_TEXT_H_
#define LUMEN_SUPPORT_JSON_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumen {

// The length of the UTF-8 sequence at the start of text (1 to 4), or 0 when
// none starts there or text is empty. Strict: no continuation byte as a
// lead, no sequence cut short, no overlong form, no surrogate (U+D800 to
// U+DFFF), nothing past U+10FFFF.
inline size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t lowest = 0;
  uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, value = lead & 0x07u;
  } else {
    return 0;  // a continuation byte, C0 or C1 (always overlong), F5 to FF
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

// Appends text as a JSON string literal, quotes included: every byte that
// starts no UTF-8 sequence becomes U+FFFD, '"' and '\' and the controls are
// escaped (\b \f \n \r \t, the others and DEL as \u00xx with lower-case
// digits), everything else is copied.
inline void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const size_t n = Utf8SequenceLength(text);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (n > 1) {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
      continue;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    text.remove_prefix(1);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xFu];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

inline std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

}  // namespace lumen

#endif  // LUMEN_SUPPORT_JSON_TEXT_H_
