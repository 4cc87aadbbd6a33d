// lumen-nlu explain: shows everything the pipeline did for a query, or
// for each query of standard input.
// Links the core and reads the engine's query trace; the configuration
// file is explained as given (no stored copy).
#ifndef LUMEN_NLU_COMMANDS_EXPLAIN_COMMAND_H_
#define LUMEN_NLU_COMMANDS_EXPLAIN_COMMAND_H_

#include <string>
#include <vector>

#include "cli/Command.h"

namespace lumen::cli {

class ExplainCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string config_;
  std::string query_;
  CLI::App* app_ = nullptr;  // tells whether a query was given, empty or not
  bool json_ = false;
  bool all_ = false;
  std::vector<std::string> context_;  // NAME=VALUE
  std::string lists_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_EXPLAIN_COMMAND_H_
