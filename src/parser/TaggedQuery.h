#ifndef LUMEN_PARSER_TAGGED_QUERY_H_
#define LUMEN_PARSER_TAGGED_QUERY_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

// The query with the text of each tag replaced by "<name>"; text outside
// the tags is copied unchanged, nothing is escaped. tags are in position
// order and do not overlap. Throws std::out_of_range when a tag reaches past
// the end of the query, std::range_error when a tag name is not UTF-8.
WString BuildTaggedQuery(WStringView query, const std::vector<const Tag*>& tags);

// The same, written into out (its storage is reused), for the tags
// tags[*first] .. tags[*(last - 1)] (records with start and length), with
// each tag's name in wide text from wideName(index), which may throw as the
// conversion does.
template <typename Tags, typename WideName>
void BuildTaggedQueryInto(WStringView query, const uint32_t* first, const uint32_t* last,
                          const Tags& tags, WideName&& wideName, WString& out);

// The same from a zero-terminated UTF-8 query.
WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags);

template <typename Tags, typename WideName>
void BuildTaggedQueryInto(WStringView query, const uint32_t* first, const uint32_t* last,
                          const Tags& tags, WideName&& wideName, WString& out) {
  out.clear();
  const auto size = static_cast<int64_t>(query.size());
  int64_t p = 0;
  for (const uint32_t* it = first; it != last; ++it) {
    const auto& tag = tags[*it];
    const WString& name = wideName(*it);
    const int64_t start = tag.start;
    if (p < start) {
      if (p > size) throw std::out_of_range("tag starts beyond the end of the query");
      // Fewer characters when the query ends first.
      out.append(query.substr(static_cast<size_t>(p), static_cast<size_t>(start - p)));
    } else if (p < 0) {
      throw std::out_of_range("tag ends before the start of the query");
    }
    out += U'<';
    out += name;
    out += U'>';
    p = start + tag.length;
  }
  if (p > size || p < 0) throw std::out_of_range("tag ends beyond the end of the query");
  out.append(query.substr(static_cast<size_t>(p)));
}

}  // namespace lumen

#endif  // LUMEN_PARSER_TAGGED_QUERY_H_
