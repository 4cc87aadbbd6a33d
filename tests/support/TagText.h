// Tags in one line for comparisons and failure messages:
// (name,text,start,length) for each tag, in the order given.
#ifndef LUMEN_TESTS_SUPPORT_TAG_TEXT_H_
#define LUMEN_TESTS_SUPPORT_TAG_TEXT_H_

#include <sstream>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "common/Utf8.h"

namespace lumen::testing {

inline std::string Describe(const std::vector<Tag>& tags) {
  std::ostringstream out;
  for (const Tag& t : tags) {
    out << "(" << t.name << "," << WideToUtf8(t.text) << "," << t.start << "," << t.length << ")";
  }
  return out.str();
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SUPPORT_TAG_TEXT_H_
