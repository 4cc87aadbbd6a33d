// One problem the linter found.
#ifndef LUMEN_LINT_FINDING_H_
#define LUMEN_LINT_FINDING_H_

#include <cstddef>
#include <string>

namespace lumen::lint {

struct Finding {
  // kInfo: worth knowing, rarely a mistake (below a warning).
  enum class Severity { kWarning, kError, kInfo };
  Severity severity = Severity::kWarning;
  size_t offset = 0;    // byte offset in the configuration text
  std::string kind;     // a short stable name: "json", "type", "rule", ...
  std::string message;  // what is wrong, naming the piece, and its effect
  size_t line = 1;      // where offset stands: 1-based line,
  size_t column = 1;    // 1-based column in characters (UTF-8 sequences)
};

}  // namespace lumen::lint

#endif  // LUMEN_LINT_FINDING_H_
