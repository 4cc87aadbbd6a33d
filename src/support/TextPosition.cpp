#include "support/TextPosition.h"

#include <algorithm>

namespace lumen {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') lineStarts_.push_back(i + 1);
  }
}

TextPosition LineIndex::PositionOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const size_t line = static_cast<size_t>(after - lineStarts_.begin());
  size_t column = 1;
  for (size_t i = lineStarts_[line - 1]; i < offset; ++i) {
    // Continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  }
  return TextPosition{line, column};
}

std::string FormatPosition(const TextPosition& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

}  // namespace lumen
