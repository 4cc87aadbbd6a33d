// The local configuration file, read whole; what is not a regular file is never waited on.
#ifndef LUMEN_CONFIG_LOCAL_CONFIG_FILE_H_
#define LUMEN_CONFIG_LOCAL_CONFIG_FILE_H_

#include <string>

namespace lumen {

// Reads the whole file at path (UTF-8, opened as it is) into text.
// Returns false, leaving text as it was, when the file cannot be opened,
// is not a regular file (its size cannot be found: a directory, a pipe), or
// its buffer cannot be allocated; it never waits for a pipe's writer.
// A short read is not an error: the bytes it did not fill stay zero, and
// the JSON text ends at the first of them.
bool ReadLocalConfigFile(const std::string& path, std::string& text);

}  // namespace lumen

#endif  // LUMEN_CONFIG_LOCAL_CONFIG_FILE_H_
