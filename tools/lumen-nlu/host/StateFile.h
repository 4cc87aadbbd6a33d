// Making sure --state names a file the tool may hand to SQLite.
#ifndef LUMEN_NLU_HOST_STATE_FILE_H_
#define LUMEN_NLU_HOST_STATE_FILE_H_

#include <string>

namespace lumen::cli {

enum class StateFileAccess { kReadWrite, kReadOnly };

// Checks that path is a regular file and how it may be opened, creating it
// (mode 0600, missing parent directories 0700) when nothing is there.
//
// A file the user may read but not write is kReadOnly: the stored copy
// can still be read. A symbolic link to an existing regular file is used
// (the file it names); a dangling one is refused, never followed to
// create its target, since the target may be anywhere. Directories,
// devices, FIFOs and sockets are refused, and nothing here blocks on them.
//
// Throws ToolError saying why the file cannot be used.
StateFileAccess PrepareStateFile(const std::string& path);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_STATE_FILE_H_
