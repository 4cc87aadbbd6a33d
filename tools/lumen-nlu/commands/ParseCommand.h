// lumen-nlu parse: answers queries, one JSON object (or a readable block)
// per query.
#ifndef LUMEN_NLU_COMMANDS_PARSE_COMMAND_H_
#define LUMEN_NLU_COMMANDS_PARSE_COMMAND_H_

#include <string>
#include <vector>

#include "cli/Command.h"

namespace lumen::cli {

class ParseCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string config_;
  std::string format_ = "json";
  bool noServices_ = false;
  bool strict_ = false;
  std::string state_;
  std::string gray_;
  std::vector<std::string> queries_;
  unsigned jobs_ = 1;
  std::vector<std::string> context_;  // NAME=VALUE
  std::string lists_;
  std::string input_ = "text";
  unsigned alternatives_ = 0;  // 0: not asked
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_PARSE_COMMAND_H_
