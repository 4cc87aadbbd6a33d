#ifndef LUMEN_PARSER_TAGGED_QUERY_H_
#define LUMEN_PARSER_TAGGED_QUERY_H_

#include <string>
#include <vector>

#include "common/IntentResult.h"

namespace lumen {

// The query with the text of each tag replaced by "<name>"; text outside
// the tags is copied unchanged, nothing is escaped. tags are in position
// order and do not overlap. Throws std::out_of_range when a tag reaches past
// the end of the query, std::range_error when a tag name is not UTF-8.
WString BuildTaggedQuery(WStringView query, const std::vector<const Tag*>& tags);

// The same from a zero-terminated UTF-8 query.
WString BuildTaggedQuery(const char* query, const std::vector<Tag>& tags);

}  // namespace lumen

#endif  // LUMEN_PARSER_TAGGED_QUERY_H_
