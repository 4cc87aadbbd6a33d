// Where a byte offset stands as line and column: the index against a
// plain count from the text's start, on texts whose lines are long and
// short, with multi-byte characters straddling the index's checkpoints.
#include <gtest/gtest.h>

#include <string>

#include "support/TextPosition.h"

namespace lumen {
namespace {

TextPosition Counted(const std::string& text, size_t offset) {
  TextPosition at;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

TEST(LineIndex, AgreesWithACountFromTheStart) {
  std::string oneLine;
  while (oneLine.size() < 1000) oneLine += "ab\xE5\x8C\x97\xF0\x9F\x98\x80";
  const std::string texts[] = {
      "",
      "a",
      std::string(64, 'x'),
      std::string(128, 'x') + "\n",
      oneLine,
      oneLine + "\n\n" + oneLine.substr(0, 130) + "\n" + std::string(63, 'y'),
  };
  for (const std::string& text : texts) {
    const LineIndex index(text);
    for (size_t offset = 0; offset <= text.size() + 1; ++offset) {
      const TextPosition got = index.PositionOf(offset);
      const TextPosition want = Counted(text, offset);
      ASSERT_EQ(got.line, want.line) << text.size() << " at " << offset;
      ASSERT_EQ(got.column, want.column) << text.size() << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace lumen
