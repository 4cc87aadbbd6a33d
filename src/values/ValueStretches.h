// The stretches of a query that a value kind's reader reads as a whole: the
// tags of the configuration's "builtins" (a tag name -> a value kind).
//
// A query is cut into pieces: a run of ASCII letters, a run of digits (with
// ',' or '.' between two digits: "1,000.5"), one character of the Chinese
// numerals, units and joiners, one sign or mark ('%', '+', '-', ','), and
// any other character. White space separates pieces. A stretch runs from
// the start of one piece to the end of another with only pieces the readers
// know in between (the English words of the grammars, digits, the Chinese
// characters, the marks): "turn", "lights" or "é" end a run. It starts and
// ends at a word's edge: not between two letters or digits ("10min" is one
// stretch, never "10"; "5th" none). Every stretch the kind's reader reads is
// found, the shorter readings inside a longer one included: "5 and a half
// minutes" as a duration gives just itself, as a number "5", "5 and a
// half" and "half", "a half".
//
// Bounded: a stretch holds at most kMaxStretchPieces pieces and
// kMaxValueTextLength characters, and every reading is charged to the
// query's budget (its length in steps), so a query of n characters costs at
// most n x kMaxStretchPieces readings.
#ifndef LUMEN_VALUES_VALUE_STRETCHES_H_
#define LUMEN_VALUES_VALUE_STRETCHES_H_

#include <cstdint>
#include <vector>

#include "common/QueryBudget.h"
#include "common/WideString.h"
#include "config/NluConfig.h"

namespace lumen {

inline constexpr size_t kMaxStretchPieces = 48;

struct ValueStretch {
  uint32_t start = 0;
  uint32_t length = 0;
};

// Appends every stretch of query that kind reads, by start then length.
// Throws what budget throws.
void FindValueStretches(WStringView query, ValueKind kind, QueryBudget& budget,
                        std::vector<ValueStretch>& out);

}  // namespace lumen

#endif  // LUMEN_VALUES_VALUE_STRETCHES_H_
