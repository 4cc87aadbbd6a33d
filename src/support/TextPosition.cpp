#include "support/TextPosition.h"

#include <algorithm>

namespace lumen {

namespace {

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

}  // namespace lumen
