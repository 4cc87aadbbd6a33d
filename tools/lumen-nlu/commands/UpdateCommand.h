// lumen-nlu update: runs InitEngin with the real services, waits for the
// update thread's check and download, and says in one line what happened.
#ifndef LUMEN_NLU_COMMANDS_UPDATE_COMMAND_H_
#define LUMEN_NLU_COMMANDS_UPDATE_COMMAND_H_

#include <string>

#include "cli/Command.h"

namespace lumen::cli {

class UpdateCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string config_;
  std::string state_;
  std::string gray_;
  int timeoutSeconds_ = 60;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_UPDATE_COMMAND_H_
