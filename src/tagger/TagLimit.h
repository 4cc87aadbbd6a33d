// The most tags one query may have.
//
// The tagger keeps every finding, so a query of n characters against a
// vocabulary whose longest word has L characters can have about n x L tags
// (the words a, aa, aaa, ... on a query of a's). Each tag costs memory in
// every later stage, so past the cap the query fails as the tagger fails
// instead of exhausting the host's memory. The largest query of the
// bundled data sets has a few dozen tags; the 100,000-character queries of
// the hostile tests a few hundred thousand.
#ifndef LUMEN_TAGGER_TAG_LIMIT_H_
#define LUMEN_TAGGER_TAG_LIMIT_H_

#include <cstddef>
#include <stdexcept>

namespace lumen {

inline constexpr size_t kMaxTagsPerQuery = size_t{1} << 20;  // 1,048,576

class TagLimitError : public std::runtime_error {
 public:
  TagLimitError() : std::runtime_error("the query has more tags than the tagger keeps") {}
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_TAG_LIMIT_H_
