// The stretches of a query that a value kind's reader reads as a whole: the
// tags of the configuration's "builtins" (a tag name -> a value kind), and
// what a sentence template's range list reads (docs/templates.md).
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
#include <string>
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

// One text cut into its pieces once, and read a start at a time: what the
// builtins pass reads everywhere (FindValueStretches) and a template's
// range list reads where its sentence reaches it (docs/templates.md), so
// both find the same stretches with the same readings.
class ValueStretchReader {
 public:
  // One stretch that starts where At was asked: its length and its
  // reading, the canonical text of ReadValue.
  struct Reading {
    uint32_t length = 0;
    std::string value;
  };

  // Cuts text, which must outlive the reader's use, into the pieces of
  // kind's reader (the date kinds know more pieces than the others).
  // Charges text's length to budget; throws what budget throws.
  void Cut(WStringView text, ValueKind kind, QueryBudget& budget);

  // Every stretch of the cut text that starts at code point start and that
  // kind's reader reads, shortest first, into out (cleared first). A place
  // where no stretch may start (within a piece, at a piece the readers do
  // not know, glued to the piece before) gives none. Charges each reading.
  void At(uint32_t start, ValueKind kind, QueryBudget& budget, std::vector<Reading>& out) const;

  // The places of the cut text where a stretch may start, in order.
  template <typename F>
  void ForEachStart(F&& f) const {
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (MayStart(i)) f(pieces_[i].start);
    }
  }

  // Gives back the storage of a text that left it large.
  void Trim();

 private:
  struct Piece {
    uint32_t start;
    uint32_t end;
    bool known;  // a piece the readers take
    bool alnum;  // letters or digits: two such pieces side by side are one word
  };

  // Pieces p and p + 1 are one word: no stretch may end or start between.
  bool Glued(size_t p) const;
  bool MayStart(size_t p) const { return pieces_[p].known && (p == 0 || !Glued(p - 1)); }

  WStringView text_;
  bool dates_ = false;
  std::vector<Piece> pieces_;
};

// Appends every stretch of query that kind reads, by start then length.
// Throws what budget throws.
void FindValueStretches(WStringView query, ValueKind kind, QueryBudget& budget,
                        std::vector<ValueStretch>& out);

}  // namespace lumen

#endif  // LUMEN_VALUES_VALUE_STRETCHES_H_
