// lumen-nlu import hassil: a folder of YAML sentence templates with its
// areas, floors and entities written as one configuration of templates
// (import/HassilImport.h; docs/import.md).
#ifndef LUMEN_NLU_COMMANDS_IMPORT_COMMAND_H_
#define LUMEN_NLU_COMMANDS_IMPORT_COMMAND_H_

#include <string>

#include "cli/Command.h"

namespace lumen::cli {

class ImportCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string root_;
  std::string language_;
  std::string entities_;
  std::string output_;
  bool allowPartial_ = false;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_IMPORT_COMMAND_H_
