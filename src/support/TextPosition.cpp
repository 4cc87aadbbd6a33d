#include "support/TextPosition.h"

#include <algorithm>
#include <cstdint>

namespace lumen {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of s, 0 when there is
// none.
size_t ValidSequenceLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return length;
}

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  lineStarts_.push_back(0);
  charactersBefore_.reserve(text.size() / kCheckpointBytes + 1);
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % kCheckpointBytes == 0) charactersBefore_.push_back(characters);
    if (text[i] == '\n') lineStarts_.push_back(i + 1);
    characters += StartsCharacter(text[i]) ? 1 : 0;
  }
  // The text's end, when it falls on a checkpoint.
  if (text.size() % kCheckpointBytes == 0) charactersBefore_.push_back(characters);
}

size_t LineIndex::CharactersBefore(size_t offset) const {
  const size_t checkpoint = offset / kCheckpointBytes;
  size_t characters = charactersBefore_[checkpoint];
  for (size_t i = checkpoint * kCheckpointBytes; i < offset; ++i) {
    characters += StartsCharacter(text_[i]) ? 1 : 0;
  }
  return characters;
}

TextPosition LineIndex::PositionOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const size_t line = static_cast<size_t>(after - lineStarts_.begin());
  // Continuation bytes belong to the character before them.
  const size_t column = CharactersBefore(offset) - CharactersBefore(lineStarts_[line - 1]) + 1;
  return TextPosition{line, column};
}

std::string FormatPosition(const TextPosition& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

std::string ValidUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t n = ValidSequenceLength(utf8.substr(i));
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(utf8.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace lumen
