#include "parser/TaggedQuery.h"

#include <stdexcept>

#include "common/Utf8.h"

namespace lumen {

WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags) {
  std::vector<uint32_t> all(tags.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<WString> names;
  names.reserve(tags.size());
  for (const Tag& t : tags) names.push_back(Utf8ToWide(t.name));
  WString out;
  BuildTaggedQueryInto(
      Utf8ToWide(query), all.data(), all.data() + all.size(), tags,
      [&](uint32_t index) -> const WString& { return names[index]; }, out);
  return out;
}

}  // namespace lumen
