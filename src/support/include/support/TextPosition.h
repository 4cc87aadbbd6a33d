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

// Answers many lookups in one text quickly: the line starts and the
// characters before every 64th byte are indexed once, so a lookup costs a
// binary search and at most two scans of 63 bytes, however long its line (a
// one-line JSON text). The text must outlive the index.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  // An offset past the end is taken as the end.
  TextPosition PositionOf(size_t offset) const;

 private:
  static constexpr size_t kCheckpointBytes = 64;

  // The characters (UTF-8 sequences' first bytes) before offset.
  size_t CharactersBefore(size_t offset) const;

  std::string_view text_;
  std::vector<size_t> lineStarts_;
  std::vector<size_t> charactersBefore_;  // at each multiple of kCheckpointBytes
};

// "LINE:COLUMN".
std::string FormatPosition(const TextPosition& position);

}  // namespace lumen

#endif  // LUMEN_COMMON_TEXT_POSITION_H_
