// The options that choose the host services (parse and update).
#ifndef LUMEN_NLU_COMMANDS_SERVICE_FLAGS_H_
#define LUMEN_NLU_COMMANDS_SERVICE_FLAGS_H_

#include <string>

namespace CLI {
class App;
}

namespace lumen::cli {

// --state FILE and --gray FILE; with noServices also --no-services, which
// excludes both.
void AddServiceFlags(CLI::App& sub, bool& noServices, std::string& state, std::string& gray);

// --state FILE and a required --gray FILE (update).
void AddUpdateServiceFlags(CLI::App& sub, std::string& state, std::string& gray);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_SERVICE_FLAGS_H_
