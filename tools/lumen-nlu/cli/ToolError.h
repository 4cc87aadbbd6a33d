// A failure that ends the subcommand: main prints "lumen-nlu: <message>" on
// the standard error stream and exits with exitCode.
#ifndef LUMEN_NLU_CLI_TOOL_ERROR_H_
#define LUMEN_NLU_CLI_TOOL_ERROR_H_

#include <stdexcept>
#include <string>

#include "cli/ExitCodes.h"

namespace lumen::cli {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitCode = kExitUsage)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_TOOL_ERROR_H_
