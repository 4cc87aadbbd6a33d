// ${name} references in regular-expression vocabulary patterns, and how
// pattern texts appear in the tagger's log lines.
#ifndef LUMEN_TAGGER_VARIABLE_EXPANSION_H_
#define LUMEN_TAGGER_VARIABLE_EXPANSION_H_

#include <cstddef>
#include <map>
#include <string>

#include "common/WideString.h"

namespace lumen {

// Variable name -> fully expanded value.
using VariableTable = std::map<std::string, WString>;

// What the expansion of one configuration may write in all, over every
// variable value and every pattern: each text's own characters plus every
// character a replacement brings in (a replaced reference is not given
// back). It bounds both the expanded texts, whose lengths are at most what
// was written for them, and the work, which is linear in it. Values that
// refer to each other can double at every level (a = xx, b = ${a}${a},
// ...); past the cap the expansion is refused instead of exhausting the
// host's memory. Real configurations write a few thousand characters.
inline constexpr size_t kMaxExpandedText = size_t{1} << 22;  // 4,194,304

struct Expansion {
  enum class Failure {
    kNone,
    kUnknownVariable,  // a reference names no variable of the table
    kOverCap,          // the text would take more than the budget left
  };

  WString text;  // the expanded text; empty when refused
  Failure failure = Failure::kNone;
  WString unknownName;  // kUnknownVariable: the name referenced
};

// Replaces references one at a time, always the leftmost one, and searches
// the text again after each replacement, so that text a replacement brings
// in can complete a new reference with the text around it (with d = "$",
// "${d}{x}" becomes "${x}", which is then looked up). A reference is "${",
// then the shortest run of characters other than line terminators (\n, \r,
// U+2028, U+2029), then "}"; there is no escape and references do not nest.
//
// budget holds the characters this and later expansions may still write
// (see kMaxExpandedText); the expansion takes what it writes from it. On a
// refusal the result says why, its text is empty and the budget keeps
// whatever was taken. Time: linear in the text plus what the replacements
// bring in, times the table's lookup.
Expansion ExpandVariables(WString text, const VariableTable& variables, size_t& budget);

// One text on a budget of its own of kMaxExpandedText. Returns the empty
// text when a reference names no variable of the table or the budget runs
// out: empty means failure.
WString ExpandVariables(WString text, const VariableTable& variables);

// Longest pattern text, in UTF-8 bytes, that a log line holds whole.
inline constexpr size_t kMaxLoggedPatternBytes = 65'536;

// A pattern as the tagger's log lines show it ("new regex:", "pattern:",
// the line of a pattern left out): its UTF-8 form, or, when that is longer
// than kMaxLoggedPatternBytes, the longest run of whole characters from its
// start that fits, followed by "... [N characters left out]" (N counts the
// characters, i.e. code points, not shown; "1 character" for one).
std::string PatternForLog(WStringView pattern);

}  // namespace lumen

#endif  // LUMEN_TAGGER_VARIABLE_EXPANSION_H_
