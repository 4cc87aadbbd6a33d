#include "parser/TaggedQuery.h"

#include <stdexcept>

#include "common/Utf8.h"

namespace lumen {

WString BuildTaggedQuery(WStringView query, const std::vector<const Tag*>& tags) {
  if (tags.empty()) return WString(query);
  const auto size = static_cast<int64_t>(query.size());
  int64_t p = 0;
  WString result;
  result.reserve(query.size() + 8 * tags.size());
  for (const Tag* tag : tags) {
    const WString name = Utf8ToWide(tag->name);
    const int64_t start = tag->start;
    if (p < start) {
      if (p > size) throw std::out_of_range("tag starts beyond the end of the query");
      // Fewer characters when the query ends first.
      result.append(query.substr(static_cast<size_t>(p), static_cast<size_t>(start - p)));
    } else if (p < 0) {
      throw std::out_of_range("tag ends before the start of the query");
    }
    result += U'<';
    result += name;
    result += U'>';
    p = start + tag->length;
  }
  if (p > size || p < 0) throw std::out_of_range("tag ends beyond the end of the query");
  result.append(query.substr(static_cast<size_t>(p)));
  return result;
}

WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags) {
  std::vector<const Tag*> pointers;
  pointers.reserve(tags.size());
  for (const Tag& t : tags) pointers.push_back(&t);
  return BuildTaggedQuery(Utf8ToWide(query), pointers);
}

}  // namespace lumen
