// One problem the linter found.
#ifndef LUMEN_NLU_CHECK_FINDING_H_
#define LUMEN_NLU_CHECK_FINDING_H_

#include <cstddef>
#include <string>

namespace lumen::cli {

struct Finding {
  enum class Severity { kWarning, kError };
  Severity severity = Severity::kWarning;
  size_t offset = 0;    // byte offset in the configuration text
  std::string kind;     // a short stable name: "json", "type", "rule", ...
  std::string message;  // what is wrong, naming the piece, and its effect
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CHECK_FINDING_H_
