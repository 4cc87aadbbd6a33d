// Starting the engine the way a host does, shared by the subcommands that
// load the library.
#ifndef LUMEN_NLU_CLI_ENGINE_SETUP_H_
#define LUMEN_NLU_CLI_ENGINE_SETUP_H_

#include <string>

#include "cli/Command.h"
#include "host/EngineLibrary.h"
#include "host/HostServices.h"

namespace lumen::cli {

// Loads the library, attaches services' manager when services is given,
// and runs InitEngin with configPath. Throws ToolError (usage) when no
// engine was installed, naming where the configuration came from.
EngineLibrary StartEngine(const GlobalOptions& global, const std::string& configPath,
                          HostServices* services);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_ENGINE_SETUP_H_
