// The hash of a combination's tagged query, worked out from the query's
// pieces without writing the tagged query: the query's prefix hashes give
// each stretch of text between the tags, each tag name its placeholder's,
// and the pieces combine in a few steps per tag. The parser uses it to
// learn that no literal rule is the tagged query before it writes one.
//
// The hash is polynomial (modulo 2^64), so that pieces concatenate:
// H(a + b) = H(a) * B^|b| + H(b). Equal texts have equal hashes; a hash
// found in a set proves nothing and is confirmed on the text itself.
#ifndef LUMEN_PARSER_TAGGED_QUERY_HASH_H_
#define LUMEN_PARSER_TAGGED_QUERY_HASH_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/WideString.h"

namespace lumen {

class PolynomialHash {
 public:
  static constexpr uint64_t kBase = 0x100000001b3ull;

  // The hash of a whole text and of one placeholder "<name>", with the
  // power of the base its length gives.
  static uint64_t Of(WStringView text);
  struct Piece {
    uint64_t hash = 0;
    uint64_t power = 1;  // kBase to the piece's length
    size_t length = 0;
  };
  static Piece Placeholder(WStringView name);

  // The hash of text followed by a piece.
  static uint64_t Append(uint64_t hash, uint64_t pieceHash, uint64_t piecePower) {
    return hash * piecePower + pieceHash;
  }

  // Prepares the stretches of query (storage reused between queries).
  void Reset(WStringView query);
  // query[from, to): its hash and kBase to its length. REQUIRES: from <= to
  // <= the query's size.
  uint64_t Span(size_t from, size_t to) const {
    return prefix_[to] - prefix_[from] * power_[to - from];
  }
  uint64_t Power(size_t length) const { return power_[length]; }
  // Gives back storage left large by a long query.
  void Trim();

 private:
  std::vector<uint64_t> prefix_;  // prefix_[i]: the hash of query[0, i)
  std::vector<uint64_t> power_;   // power_[i]: kBase^i
};

// A set of 64-bit hashes, open addressing; built once, read by any thread.
class HashSet64 {
 public:
  void Build(const std::vector<uint64_t>& hashes);
  bool Contains(uint64_t hash) const {
    if (slots_.empty()) return false;
    hash += hash == kEmpty ? 1 : 0;
    for (size_t i = Slot(hash);; i = (i + 1) & mask_) {
      if (slots_[i] == hash) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

 private:
  static constexpr uint64_t kEmpty = 0;
  size_t Slot(uint64_t hash) const {
    return static_cast<size_t>((hash * 0x9e3779b97f4a7c15ull) >> shift_) & mask_;
  }
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
};

}  // namespace lumen

#endif  // LUMEN_PARSER_TAGGED_QUERY_HASH_H_
