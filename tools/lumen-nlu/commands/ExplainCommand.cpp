#include "commands/ExplainCommand.h"

#include <CLI/CLI.hpp>

namespace lumen::cli {

CLI::App* ExplainCommand::Register(CLI::App& app) { return app.add_subcommand("explain", "todo"); }
int ExplainCommand::Run(const GlobalOptions&) { return 2; }

}  // namespace lumen::cli
