#include <gtest/gtest.h>

#include <string>

#include "support/ControlCharacters.h"

namespace lumen {
namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
};

TEST(EscapeControlCharacters, WritesControlsOutAndKeepsEverythingElse) {
  using namespace std::string_literals;
  const EscapeCase cases[] = {
      {"", ""},
      // Ordinary text, backslashes and UTF-8 come back byte for byte.
      {"http://h/c?v=2 \\n \xE6\x98\x8E\xFF", "http://h/c?v=2 \\n \xE6\x98\x8E\xFF"},
      // A value that would otherwise end the line and forge the next one.
      {"u\r\nuse remote config. version=9", "u\\r\\nuse remote config. version=9"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"a\tb\x7f"s + '\0' + "\x1f", "a\\tb\\x7f\\x00\\x1f"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped) << c.escaped;
  }
}

}  // namespace
}  // namespace lumen
