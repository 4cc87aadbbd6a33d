// Where the tool keeps its state database.
#ifndef LUMEN_NLU_HOST_STATE_PATH_H_
#define LUMEN_NLU_HOST_STATE_PATH_H_

#include <string>

namespace lumen::cli {

// $XDG_STATE_HOME/lumen-nlu/state.db, or ~/.local/state/lumen-nlu/state.db
// when XDG_STATE_HOME is unset, empty or not absolute (the base directory
// rules require an absolute path). Home is $HOME, else the password
// database's entry. Throws ToolError when neither gives a home.
std::string DefaultStatePath();

// Creates the missing directories leading to file with mode 0700 (those
// that exist are left as they are). Throws ToolError on failure.
void CreateParentDirectories(const std::string& file);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_STATE_PATH_H_
