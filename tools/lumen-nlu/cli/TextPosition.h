// Line and column of a byte offset in a text, for messages about files.
#ifndef LUMEN_NLU_CLI_TEXT_POSITION_H_
#define LUMEN_NLU_CLI_TEXT_POSITION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::cli {

struct TextPosition {
  size_t line = 1;    // 1-based
  size_t column = 1;  // 1-based, in characters (UTF-8 sequences), not bytes
};

// Answers many lookups in one text quickly (the line starts are indexed
// once).
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  TextPosition PositionOf(size_t offset) const;

 private:
  std::string_view text_;
  std::vector<size_t> lineStarts_;
};

// "LINE:COLUMN".
std::string FormatPosition(const TextPosition& position);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_TEXT_POSITION_H_
