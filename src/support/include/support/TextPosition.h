// Text helpers the engine's linter and its hosts share (lumen_support):
// where a byte offset stands as line and column.
#ifndef LUMEN_COMMON_TEXT_POSITION_H_
#define LUMEN_COMMON_TEXT_POSITION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// ValidUtf8, with which text is made fit to quote.
#include "support/Utf8Text.h"

namespace lumen {

struct TextPosition {
  size_t line = 1;    // 1-based
  size_t column = 1;  // 1-based, in characters (UTF-8 sequences), not bytes
};

// Answers many lookups in one text quickly (the line starts are indexed
// once). The text must outlive the index.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  // An offset past the end is taken as the end.
  TextPosition PositionOf(size_t offset) const;

 private:
  std::string_view text_;
  std::vector<size_t> lineStarts_;
};

// "LINE:COLUMN".
std::string FormatPosition(const TextPosition& position);

}  // namespace lumen

#endif  // LUMEN_COMMON_TEXT_POSITION_H_
