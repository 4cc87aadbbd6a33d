/*
 * Computes polynomial hashes of texts and placeholders, and builds an open-addressing table of
 * 64-bit hashes. Reset has to run before Span or Power, which read the two tables it fills.
 */
#include "parser/TaggedQueryHash.h"

#include <bit>

namespace lumen {

uint64_t PolynomialHash::Of(WStringView text) {
  uint64_t hash = 0;
  for (WChar c : text) hash = hash * kBase + c;
  return hash;
}

PolynomialHash::Piece PolynomialHash::Placeholder(WStringView name) {
  Piece piece;
  auto add = [&](WChar c) {
    piece.hash = piece.hash * kBase + c;
    piece.power *= kBase;
    ++piece.length;
  };
  add(U'<');
  for (WChar c : name) add(c);
  add(U'>');
  return piece;
}

void PolynomialHash::Reset(WStringView query) {
  prefix_.resize(query.size() + 1);
  power_.resize(query.size() + 1);
  prefix_[0] = 0;
  power_[0] = 1;
  // For "ab", prefix_[2] is a * kBase + b, so Span(1, 2) subtracts prefix_[1] * kBase and leaves
  // b.
  for (size_t i = 0; i < query.size(); ++i) {
    prefix_[i + 1] = prefix_[i] * kBase + query[i];
    power_[i + 1] = power_[i] * kBase;
  }
}

void PolynomialHash::Trim() {
  constexpr size_t kKept = size_t{1} << 16;
  if (prefix_.capacity() > kKept) std::vector<uint64_t>().swap(prefix_);
  if (power_.capacity() > kKept) std::vector<uint64_t>().swap(power_);
}

void HashSet64::Build(const std::vector<uint64_t>& hashes) {
  slots_.clear();
  if (hashes.empty()) return;
  // At least half the slots stay empty, which ends every probe: 3 hashes give 8 slots and a shift
  // of 61.
  const size_t size = std::bit_ceil(2 * hashes.size());
  slots_.assign(size, kEmpty);
  mask_ = size - 1;
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
  for (uint64_t hash : hashes) {
    // Zero marks an empty slot, so a zero hash is stored as 1; Contains maps it the same way.
    hash += hash == kEmpty ? 1 : 0;
    size_t i = Slot(hash);
    while (slots_[i] != kEmpty && slots_[i] != hash) i = (i + 1) & mask_;
    slots_[i] = hash;
  }
}

}  // namespace lumen
