// The few Unicode character properties the matching options need, from
// tables generated at build time out of the Unicode character database
// (Debian's unicode-data: CaseFolding.txt and UnicodeData.txt).
#ifndef LUMEN_COMMON_UNICODE_PROPERTIES_H_
#define LUMEN_COMMON_UNICODE_PROPERTIES_H_

#include <cstddef>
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

}  // namespace lumen

#endif  // LUMEN_COMMON_UNICODE_PROPERTIES_H_
