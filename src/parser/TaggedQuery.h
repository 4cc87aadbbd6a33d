// The tagged query: a query with the tags of one combination written as
// their placeholders, the text intent rules are matched against.
#ifndef LUMEN_PARSER_TAGGED_QUERY_H_
#define LUMEN_PARSER_TAGGED_QUERY_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

// The query with the text of each tag of one combination replaced by
// "<name>": the tags tags[*first] .. tags[*(last - 1)] (records with start
// and length), in position order, none overlapping. Text outside the tags is
// copied unchanged, nothing is escaped; each tag's name in wide text comes
// from wideName(index), which may throw as the conversion does. Written
// into out, whose storage is reused. Throws std::out_of_range when a tag
// reaches past the end of the query.
template <typename Tags, typename WideName>
void BuildTaggedQueryInto(WStringView query, const uint32_t* first, const uint32_t* last,
                          const Tags& tags, WideName&& wideName, WString& out);

// The same for a zero-terminated UTF-8 query and tag records, every tag in
// turn; throws std::range_error when a tag name is not UTF-8. For callers
// that look at one step alone: the pipeline writes into one buffer per
// query with names converted once.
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
