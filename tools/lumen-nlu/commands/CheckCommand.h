// lumen-nlu check: lints a configuration through liblumen_nlu's
// lumen_check_config (the linter is src/lint/ConfigLint.h). Exit 1 when
// there is an error; warnings alone leave the exit code 0.
#ifndef LUMEN_NLU_COMMANDS_CHECK_COMMAND_H_
#define LUMEN_NLU_COMMANDS_CHECK_COMMAND_H_

#include <string>

#include "cli/Command.h"

namespace lumen::cli {

class CheckCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string config_;
  std::string configOption_;  // --config FILE, the same as the positional FILE
  bool json_ = false;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_CHECK_COMMAND_H_
