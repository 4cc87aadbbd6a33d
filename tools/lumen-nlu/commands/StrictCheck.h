// --strict of parse, eval and serve: a configuration in which check finds
// errors (a rule or pattern that does not compile, a variable that does
// not expand, a placeholder no slot provides, ...) is refused before the
// engine starts, instead of building an engine that fails or never matches
// at those places without a word.
#ifndef LUMEN_NLU_COMMANDS_STRICT_CHECK_H_
#define LUMEN_NLU_COMMANDS_STRICT_CHECK_H_

#include <string>

namespace CLI {
class App;
}

namespace lumen::cli {

class HostServices;

// Adds --strict to sub.
void AddStrictFlag(CLI::App& sub, bool& strict);

// check's errors in the configuration a start would use now (the stored
// copy when services hold one that reads as a configuration, as InitEngin
// prefers it; else configFile), one line each as check writes them
// ("FILE:LINE:COLUMN: error [kind]: message"); empty when there are none.
std::string StrictErrors(HostServices* services, const std::string& configFile);

// When StrictErrors finds any: writes each as a message line
// ("lumen-nlu: FILE:LINE:COLUMN: error [kind]: message") and throws
// ToolError (exit 2) with their count.
void RequireStrict(HostServices* services, const std::string& configFile);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_STRICT_CHECK_H_
