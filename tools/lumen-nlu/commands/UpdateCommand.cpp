#include "commands/UpdateCommand.h"

#include <CLI/CLI.hpp>

namespace lumen::cli {

CLI::App* UpdateCommand::Register(CLI::App& app) { return app.add_subcommand("update", "todo"); }
int UpdateCommand::Run(const GlobalOptions&) { return 2; }

}  // namespace lumen::cli
