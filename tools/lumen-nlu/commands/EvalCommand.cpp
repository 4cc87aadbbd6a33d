#include "commands/EvalCommand.h"

#include <CLI/CLI.hpp>

namespace lumen::cli {

CLI::App* EvalCommand::Register(CLI::App& app) { return app.add_subcommand("eval", "todo"); }
int EvalCommand::Run(const GlobalOptions&) { return 2; }

}  // namespace lumen::cli
