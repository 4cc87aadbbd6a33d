// Translators from the standard library's regular-expression dialects to
// explicit PCRE2 syntax. Each parses its input by the grammar std::wregex
// implements, rejects exactly what std rejects (RegexError with std's error
// category), and writes a pattern that means the same to PCRE2 compiled
// with 32-bit units, PCRE2_NEWLINE_LF and no other option.
#ifndef LUMEN_COMMON_REGEX_TRANSLATE_H_
#define LUMEN_COMMON_REGEX_TRANSLATE_H_

#include <cstdint>

#include "common/WideString.h"
#include "regex/RegexError.h"
#include "regex/RuleSummary.h"

namespace lumen::regex {

// std refuses a pattern whose automaton needs more states than this
// (error_space); both translators model its count.
inline constexpr int64_t kStateLimit = 100'000;
// The largest repeat count PCRE2 can express; both translators refuse more.
inline constexpr int64_t kMaxRepeatCount = 65'535;
// Parenthesis nesting of a translator's output, its own wrappers included.
// Bounds the translators' recursion and PCRE2's compiler, so that compiling
// on a thread with a small stack is safe. The one nesting cap of the rule
// layer: nothing that reads a rule (RuleSummary included) goes deeper.
inline constexpr int kMaxNesting = 250;

// ECMAScript (std::regex_constants::ECMAScript, classic locale).
// Under CaseMatching::kFolded the pattern matches regardless of case
// (regex/CaseFolding.h).
WString TranslateEcmaScript(WStringView pattern, CaseMatching caseMatching = CaseMatching::kExact);

// What every match of an ECMAScript pattern holds, read by the same parse
// as TranslateEcmaScript and throwing where it throws: its first
// characters, whether it may match the empty text, the stretches every
// match contains, and its one text when it has only one (literalText; no
// stretches are listed then). Conservative like every RuleSummary: it
// rules out no match the compiled pattern finds, whatever the text around
// the match (so also for a search over any part of a query). Placeholders
// are not read. Under case folding as SummarizeExtended says.
RuleSummary SummarizeEcmaScript(WStringView pattern,
                                CaseMatching caseMatching = CaseMatching::kExact);

// POSIX extended (std::regex_constants::extended, strict ISO mode, classic
// locale). The result is unanchored; full-match callers anchor it. Under
// case folding, placeholders <name> still match exactly.
WString TranslateExtended(WStringView pattern, CaseMatching caseMatching = CaseMatching::kExact);

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_TRANSLATE_H_
