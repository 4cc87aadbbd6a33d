// Case-insensitive matching (the configuration's caseInsensitive option) for
// the regex layer and the prefilters that read its summaries. Matching
// regardless of case means Unicode simple case folding: one code point to
// one, so positions never move (common/UnicodeProperties.h).
//
// A translator under CaseMatching::kFolded writes every character the
// pattern spells out as the set of its case variants, and closes the ranges
// and characters of a bracket under folding; classes (\d, \w, \s and their
// complements, [:name:]) keep their members. In an intent rule, a
// placeholder `<name>` spelled out in consecutive characters outside
// brackets is matched exactly: it names a tag, and the tag markers of the
// tagged query are never folded.
#ifndef LUMEN_COMMON_REGEX_CASE_FOLDING_H_
#define LUMEN_COMMON_REGEX_CASE_FOLDING_H_

#include <vector>

#include "common/WideString.h"
#include "regex/ClassicLocale.h"
#include "regex/Pcre2Text.h"

namespace lumen::regex {

enum class CaseMatching { kExact, kFolded };

// ranges together with every case variant of their members, normalized.
RangeList CloseUnderCaseFolding(const RangeList& ranges);

// Appends c as one PCRE2 item matching c and its case variants: a literal
// when it has none, else a bracket of them.
void AppendFoldedLiteral(WChar c, WString* out);

// text with every code point folded.
void FoldTextInto(WStringView text, WString& out);
WString FoldText(WStringView text);

// Marks, by position in text, the characters inside placeholders: a `<`, a
// run of characters other than `<` and `>`, then `>` (the name and its
// brackets are marked). `<` and `>` have no case variants, so texts that
// fold alike have the same placeholders.
std::vector<bool> PlaceholderCharacters(WStringView text);

// The key two texts share exactly when one matches the other as a literal
// rule under folding: every character folded except those inside
// placeholders (PlaceholderCharacters).
void LiteralKeyInto(WStringView text, WString& out);
WString LiteralKey(WStringView text);

// Whether text holds foldedStretch (already folded) once folded.
bool FoldedContains(WStringView text, WStringView foldedStretch);

// Adds the case variants of the characters, keeping them sorted and
// distinct.
void AddCaseVariants(std::vector<WChar>& chars);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_CASE_FOLDING_H_
