// The UTF-8 conversion, both directions, against the rules it promises:
//  - decoding agrees with a plain reading of the lead-byte table (1 to 6
//    bytes; a stray or bad continuation byte, a cut-off sequence, a form
//    longer than the value needs, an encoded surrogate or a value above
//    0x10FFFF refused with std::range_error("bad conversion"));
//  - encoding a decoded text gives the shortest form, which decodes back to
//    the same text, and a text that was already in shortest form comes back
//    byte for byte;
//  - encoding never fails, and any scalar value (a code point up to
//    0x10FFFF that is no surrogate) survives the round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Utf8.h"
#include "fuzz/FuzzSupport.h"

namespace {

using lumen::WChar;
using lumen::WString;

struct Decoded {
  WString text;
};

// The lead-byte table read literally; nothing shared with the engine's
// decoder.
std::optional<Decoded> ReferenceDecode(std::string_view bytes) {
  Decoded out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length;
    uint32_t value;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead < 0xC0) {
      return std::nullopt;
    } else if (lead < 0xE0) {
      length = 2;
      value = lead & 0x1Fu;
    } else if (lead < 0xF0) {
      length = 3;
      value = lead & 0x0Fu;
    } else if (lead < 0xF8) {
      length = 4;
      value = lead & 0x07u;
    } else if (lead < 0xFC) {
      length = 5;
      value = lead & 0x03u;
    } else {
      length = 6;
      value = lead & 0x01u;
    }
    if (bytes.size() - i < length) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[i + k]);
      if ((byte & 0xC0u) != 0x80u) return std::nullopt;
      value = (value << 6) | (byte & 0x3Fu);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    const size_t shortest = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (length != shortest) return std::nullopt;
    out.text.push_back(static_cast<WChar>(value));
    i += length;
  }
  return out;
}

size_t EncodedLength(WChar c) {
  const auto v = static_cast<uint32_t>(c);
  return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

void CheckDecode(std::string_view bytes) {
  const std::optional<Decoded> expected = ReferenceDecode(bytes);
  std::optional<WString> actual;
  try {
    actual = lumen::Utf8ToWide(bytes);
  } catch (const std::range_error& e) {
    FUZZ_CHECK(std::strcmp(e.what(), "bad conversion") == 0);
  }
  FUZZ_CHECK(actual.has_value() == expected.has_value());
  if (!actual) return;
  FUZZ_CHECK(*actual == expected->text);

  const std::string encoded = lumen::WideToUtf8(*actual);
  size_t length = 0;
  for (WChar c : *actual) length += EncodedLength(c);
  FUZZ_CHECK(encoded.size() == length);
  FUZZ_CHECK(lumen::Utf8ToWide(encoded) == *actual);
  FUZZ_CHECK(encoded == bytes);  // what decodes is in shortest form
}

// The same bytes read as 32-bit units, for the encoding direction.
void CheckEncode(const uint8_t* data, size_t size) {
  WString units;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t v;
    std::memcpy(&v, data + i, 4);
    units.push_back(static_cast<WChar>(v));
  }
  const std::string encoded = lumen::WideToUtf8(units);  // must not throw
  WString inRange;
  for (WChar c : units) {
    const auto v = static_cast<uint32_t>(c);
    if (v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) inRange.push_back(c);
  }
  if (inRange.size() == units.size()) FUZZ_CHECK(lumen::Utf8ToWide(encoded) == units);
  FUZZ_CHECK(lumen::Utf8ToWide(lumen::WideToUtf8(inRange)) == inRange);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckDecode(bytes);
  CheckEncode(data, size);
  return 0;
}
