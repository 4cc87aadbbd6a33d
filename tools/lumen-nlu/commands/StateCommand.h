// lumen-nlu state show | clear: the stored configuration copy that the next
// start with services prefers over --config, made visible and removable.
#ifndef LUMEN_NLU_COMMANDS_STATE_COMMAND_H_
#define LUMEN_NLU_COMMANDS_STATE_COMMAND_H_

#include <string>

#include "cli/Command.h"

namespace lumen::cli {

class StateCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  CLI::App* show_ = nullptr;
  CLI::App* clear_ = nullptr;
  std::string state_;
  bool json_ = false;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_STATE_COMMAND_H_
