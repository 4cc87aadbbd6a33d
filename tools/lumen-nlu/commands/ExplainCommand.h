#ifndef LUMEN_NLU_COMMANDS_EXPLAIN_COMMAND_H_
#define LUMEN_NLU_COMMANDS_EXPLAIN_COMMAND_H_

#include "cli/Command.h"

namespace lumen::cli {

class ExplainCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;
};

}  // namespace lumen::cli

#endif
