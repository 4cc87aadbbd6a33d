// ${name} references in regular-expression vocabulary patterns.
#ifndef LUMEN_TAGGER_VARIABLE_EXPANSION_H_
#define LUMEN_TAGGER_VARIABLE_EXPANSION_H_

#include <map>
#include <string>

#include "common/WideString.h"

namespace lumen {

// Variable name -> fully expanded value.
using VariableTable = std::map<std::string, WString>;

// Longest text an expansion may produce. Values that refer to each other
// can double at every level (a = xx, b = ${a}${a}, ...); past this size the
// expansion counts as failed instead of exhausting the host's memory.
inline constexpr size_t kMaxExpandedLength = size_t{1} << 24;

// Replaces references one at a time, always the leftmost one, searching the
// whole text again after each replacement (so text a replacement brings in
// can complete a new reference). A reference is "${", then the shortest run
// of characters other than line terminators (\n, \r, U+2028, U+2029), then
// "}"; there is no escape and references do not nest.
// Returns the empty text when a reference names no variable of the table
// (or the result would pass kMaxExpandedLength): empty means failure.
WString ExpandVariables(WString text, const VariableTable& variables);

}  // namespace lumen

#endif  // LUMEN_TAGGER_VARIABLE_EXPANSION_H_
