#include "commands/CheckCommand.h"

#include <CLI/CLI.hpp>

namespace lumen::cli {

CLI::App* CheckCommand::Register(CLI::App& app) { return app.add_subcommand("check", "todo"); }
int CheckCommand::Run(const GlobalOptions&) { return 2; }

}  // namespace lumen::cli
