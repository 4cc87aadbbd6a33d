#include "serve/HttpText.h"

#include <cstdint>

#include "output/JsonWriter.h"
#include "support/Utf8Text.h"

namespace lumen::cli {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// text decoded as a form value; nothing for a malformed escape.
std::optional<std::string> FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool IsStrictUtf8(std::string_view text) { return IsValidUtf8(text); }

std::string EscapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      // A UTF-8 character stays as it is; a byte that starts none is
      // percent-encoded.
      if (const size_t length = Utf8SequenceLength(text.substr(i)); length != 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
        ++i;
      }
      continue;
    }
    if (b <= 0x20 || b == 0x7F || b == '"' || b == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
  return out;
}

std::optional<std::string> FormValue(std::string_view queryString, std::string_view name) {
  size_t start = 0;
  while (start <= queryString.size()) {
    size_t end = queryString.find('&', start);
    if (end == std::string_view::npos) end = queryString.size();
    const std::string_view pair = queryString.substr(start, end - start);
    const size_t equals = pair.find('=');
    const std::optional<std::string> key = FormDecode(pair.substr(0, equals));
    if (key && *key == name) {
      if (equals == std::string_view::npos) return std::string();
      return FormDecode(pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool FormIsWellFormed(std::string_view queryString) {
  for (size_t i = 0; i < queryString.size(); ++i) {
    if (queryString[i] != '%') continue;
    if (i + 2 >= queryString.size()) return false;
    if (HexDigit(queryString[i + 1]) < 0 || HexDigit(queryString[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Every byte of the longer text is looked at whatever the other holds.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

std::string StatusBody(int status, std::string_view message) {
  JsonWriter writer;
  writer.BeginObject().Key("status").Int(status).Key("message").String(message).EndObject();
  return writer.text() + "\n";
}

}  // namespace lumen::cli
