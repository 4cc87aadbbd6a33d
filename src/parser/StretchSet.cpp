/*
 * Collapses the matcher's hits, repeats included, into one bit and one list entry per id.
 */
#include "parser/StretchSet.h"

namespace lumen {

void StretchSet::Find(WStringView text, std::vector<uint64_t>& present,
                      std::vector<uint32_t>& found) const {
  // Rounds up to whole 64-bit words: 65 ids take two.
  present.assign((matcher_.size() + 63) / 64, 0);
  found.clear();
  matcher_.Scan(text, [&](size_t, uint32_t id) {
    uint64_t& word = present[id / 64];
    const uint64_t bit = uint64_t{1} << (id % 64);
    if ((word & bit) == 0) found.push_back(id);
    word |= bit;
  });
}

}  // namespace lumen
