// The tagged query: a query with the tags of one combination written as
// their placeholders, the text intent rules are matched against.
#ifndef LUMEN_PARSER_TAGGED_QUERY_H_
#define LUMEN_PARSER_TAGGED_QUERY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "config/MatchOptions.h"

namespace lumen {

// How the text outside the tags is written into a query's tagged queries,
// worked out once per query from the matching options; all off (the
// default), it is copied as it is.
//  - trimPunctuation: the punctuation, separators and controls (general
//    categories P*, Z*, Cc) before the first tag and after the last one,
//    at the ends of the query, are left out; a tag stops the trimming, so
//    what a tag covers keeps its marks.
//  - collapseWhitespace: a run of white space (the Unicode property
//    White_Space, IsWhiteSpace) between two tags, or between a tag and an
//    end, is written as one U+0020.
// Only the text rules see changes: tags, positions and coverage stay those
// of the query.
class UntaggedText {
 public:
  UntaggedText() = default;
  UntaggedText(WStringView query, const MatchOptions& options);

  // Appends query[from, to) to out, the stretch before the first tag
  // (leading) and/or after the last one (trailing) trimmed, white space
  // collapsed. to may reach past the end of the query: the text is cut
  // there. REQUIRES: from <= query.size().
  void Append(WStringView query, size_t from, size_t to, bool leading, bool trailing,
              WString& out) const {
    if (leading) from = std::max(from, lead_);
    if (trailing) to = std::min(to, std::max(from, trail_));
    if (to <= from) return;
    if (!collapse_) {
      // Fewer characters when the query ends first.
      out.append(query.substr(from, to - from));
      return;
    }
    AppendCollapsed(query.substr(from, to - from), out);
  }

 private:
  static void AppendCollapsed(WStringView text, WString& out);

  // The first character that is not trimmed, and one past the last; the
  // whole text without trimPunctuation.
  size_t lead_ = 0;
  size_t trail_ = SIZE_MAX;
  // Set only when collapsing changes something: a white-space character
  // other than U+0020, or two in a row.
  bool collapse_ = false;
};

// The query with the text of each tag of one combination replaced by
// "<name>": the tags tags[*first] .. tags[*(last - 1)] (records with start
// and length), in position order, none overlapping. Text outside the tags is
// copied as untagged says, nothing is escaped; each tag's name in wide text
// comes from wideName(index), which may throw as the conversion does.
// Written into out, whose storage is reused. Throws std::out_of_range when
// a tag reaches past the end of the query.
template <typename Tags, typename WideName>
void BuildTaggedQueryInto(WStringView query, const uint32_t* first, const uint32_t* last,
                          const Tags& tags, WideName&& wideName, WString& out,
                          const UntaggedText& untagged = UntaggedText());

// The same for a zero-terminated UTF-8 query and tag records, every tag in
// turn; throws std::range_error when a tag name is not UTF-8. For callers
// that look at one step alone: the pipeline writes into one buffer per
// query with names converted once.
WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags,
                         const MatchOptions& options = MatchOptions());

template <typename Tags, typename WideName>
void BuildTaggedQueryInto(WStringView query, const uint32_t* first, const uint32_t* last,
                          const Tags& tags, WideName&& wideName, WString& out,
                          const UntaggedText& untagged) {
  out.clear();
  const auto size = static_cast<int64_t>(query.size());
  int64_t p = 0;
  for (const uint32_t* it = first; it != last; ++it) {
    const auto& tag = tags[*it];
    const WString& name = wideName(*it);
    const int64_t start = tag.start;
    if (p < start) {
      if (p > size) throw std::out_of_range("tag starts beyond the end of the query");
      untagged.Append(query, static_cast<size_t>(p), static_cast<size_t>(start), it == first, false,
                      out);
    } else if (p < 0) {
      throw std::out_of_range("tag ends before the start of the query");
    }
    out += U'<';
    out += name;
    out += U'>';
    p = start + tag.length;
  }
  if (p > size || p < 0) throw std::out_of_range("tag ends beyond the end of the query");
  untagged.Append(query, static_cast<size_t>(p), query.size(), first == last, true, out);
}

}  // namespace lumen

#endif  // LUMEN_PARSER_TAGGED_QUERY_H_
