/*
 * Works out how the text around tags is written, then writes the tagged query. The UntaggedText
 * constructor scans the query once for the trim bounds and for white space worth collapsing, and
 * Append applies both to each stretch. BuildTaggedQuery converts the query and tag names to wide
 * text and passes every tag, in the order given, to BuildTaggedQueryInto.
 */
#include "parser/TaggedQuery.h"

#include <stdexcept>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"

namespace lumen {

UntaggedText::UntaggedText(WStringView query, const MatchOptions& options) {
  if (options.trimPunctuation) {
    lead_ = 0;
    while (lead_ < query.size() && IsPunctuationSeparatorOrControl(query[lead_])) ++lead_;
    trail_ = query.size();
    while (trail_ > lead_ && IsPunctuationSeparatorOrControl(query[trail_ - 1])) --trail_;
    // A query of nothing else: no character is kept.
    if (trail_ == lead_) trail_ = 0;
  }
  if (options.collapseWhitespace) {
    for (size_t i = 0; i < query.size() && !collapse_; ++i) {
      // A lone U+0020 leaves the flag off, so "a b" is copied directly; a tab or two spaces in a
      // row set it.
      collapse_ = IsWhiteSpace(query[i]) &&
                  (query[i] != U' ' || (i + 1 < query.size() && IsWhiteSpace(query[i + 1])));
    }
  }
}

void UntaggedText::AppendCollapsed(WStringView text, WString& out) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsWhiteSpace(text[i])) {
      out += text[i++];
      continue;
    }
    out += U' ';
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  }
}

WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags,
                         const MatchOptions& options) {
  std::vector<uint32_t> all(tags.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  // Converted up front because the lambda below returns references into this vector.
  std::vector<WString> names;
  names.reserve(tags.size());
  for (const Tag& t : tags) names.push_back(Utf8ToWide(t.name));
  const WString wide = Utf8ToWide(query);
  WString out;
  BuildTaggedQueryInto(
      wide, all.data(), all.data() + all.size(), tags,
      [&](uint32_t index) -> const WString& { return names[index]; }, out,
      UntaggedText(wide, options));
  return out;
}

}  // namespace lumen
