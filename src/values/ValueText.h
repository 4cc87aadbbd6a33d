// The text the value readers read: a slot's text made uniform once
// (fullwidth forms to ASCII, case folded, spaces unified), and, for the
// English grammars, cut into words, numbers and symbols.
#ifndef LUMEN_VALUES_VALUE_TEXT_H_
#define LUMEN_VALUES_VALUE_TEXT_H_

#include <optional>
#include <string>
#include <vector>

#include "common/WideString.h"

namespace lumen {

// The longest slot text a reader reads; a longer one reads as nothing.
// Well above any number or duration a person says, it bounds every
// reader's work and the tokens it holds.
inline constexpr size_t kMaxValueTextLength = 256;

// Fullwidth ASCII forms (U+FF01 to U+FF5E) become ASCII, every White_Space
// character (U+3000, U+00A0, U+205F, U+2028 ... , UnicodeProperties.h) a
// plain space, U+2212 (minus sign) '-', and each code point its simple case
// folding; leading and trailing spaces are dropped.
WString NormalizeValueText(WStringView text);

bool IsAsciiDigit(WChar c);

struct ValueToken {
  enum class Kind {
    kWord,    // a run of ASCII letters: "twenty"
    kNumber,  // digits, with ',' and '.' between digits: "1,000.5"
    kSymbol,  // one other ASCII character: "%", "-", "+", ","
  };
  Kind kind = Kind::kWord;
  std::string text;

  bool Is(std::string_view word) const { return kind == Kind::kWord && text == word; }
  bool IsSymbol(char c) const { return kind == Kind::kSymbol && text.size() == 1 && text[0] == c; }
};
using ValueTokens = std::vector<ValueToken>;

// The tokens of a normalized text, spaces between them dropped, and a '-'
// between two words too ("twenty-five" is "twenty", "five"). Nothing when
// the text holds a character outside ASCII: not English.
std::optional<ValueTokens> EnglishTokens(WStringView normalized);

}  // namespace lumen

#endif  // LUMEN_VALUES_VALUE_TEXT_H_
