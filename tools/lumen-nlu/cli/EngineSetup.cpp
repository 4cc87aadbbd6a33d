#include "cli/EngineSetup.h"

#include "cli/ToolError.h"

namespace lumen::cli {

EngineLibrary StartEngine(const GlobalOptions& global, const std::string& configPath,
                          HostServices* services) {
  EngineLibrary library = EngineLibrary::Load(global.libraryPath);
  if (services != nullptr && !library.AttachServiceManager(services->manager().Address())) {
    throw ToolError("the library refused the service manager");
  }
  library.InitEngin(configPath);
  if (!library.HasEngine()) {
    const std::string why = services != nullptr
                                ? "neither the stored configuration nor " + configPath + " is"
                                : configPath + " is not";
    throw ToolError("no engine was built: " + why + " a usable configuration (lumen-nlu check " +
                    configPath + " lists the problems)");
  }
  return library;
}

}  // namespace lumen::cli
