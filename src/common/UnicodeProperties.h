// The few Unicode character properties the matching options need, from
// tables generated at build time out of the Unicode character database
// (Debian's unicode-data: CaseFolding.txt and UnicodeData.txt).
#ifndef LUMEN_COMMON_UNICODE_PROPERTIES_H_
#define LUMEN_COMMON_UNICODE_PROPERTIES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/WideString.h"

namespace lumen {

// The simple case folding of c (statuses C and S of CaseFolding.txt: one
// code point to one, so a folded text keeps every position); c itself when
// it has none. "Σ", "σ" and "ς" all fold to "σ"; "İ" folds to itself (its
// folding to "i̇" is a full one, two code points).
WChar SimpleCaseFold(WChar c);

// Every code point whose simple case folding equals c's, c included, in
// ascending order: the set a case-insensitive match of c accepts. At most
// kMaxCaseVariants; returns how many were written to out.
inline constexpr size_t kMaxCaseVariants = 4;
size_t CaseVariants(WChar c, WChar (&out)[kMaxCaseVariants]);

// Every code point that has another case variant (CaseVariants gives more
// than itself), ascending: what closing a set of code points under case
// folding has to look at.
const std::vector<WChar>& CodePointsWithCaseVariants();

// True for the general categories P* (punctuation), Z* (separators) and Cc
// (controls).
bool IsPunctuationSeparatorOrControl(WChar c);

// True for the characters of the Unicode property White_Space (PropList.txt):
// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. Each is in Z* or Cc. Not among them:
// U+200B (zero width space) and U+180E (Mongolian vowel separator).
bool IsWhiteSpace(WChar c);

// A character of a word, for the option wholeWords: a letter, mark or
// decimal digit (general categories L*, M*, Nd) of a script written with
// spaces. The characters of the scripts Han, Hiragana, Katakana, Thai, Lao,
// Khmer and Myanmar (Scripts.txt), written without spaces between words,
// are not: a word stands anywhere among them.
bool IsWordCharacter(WChar c);
// A character of the scripts written without spaces (Han, Hiragana,
// Katakana, Thai, Lao, Khmer, Myanmar).
bool IsWrittenWithoutSpaces(WChar c);
// A letter (L*) of a script written with spaces: what may stand on either
// side of an apostrophe inside a word ("don't").
bool IsWordLetter(WChar c);

// Where a word may start or end in text, for wholeWords: edges[i] for
// 0 <= i <= text.size() tells whether a boundary lies before text[i]: at
// either end, and between a word character and a character that is not one.
// An apostrophe (U+0027 or U+2019) between two letters is a word character.
void WordEdges(WStringView text, std::vector<uint8_t>& edges);

}  // namespace lumen

#endif  // LUMEN_COMMON_UNICODE_PROPERTIES_H_
