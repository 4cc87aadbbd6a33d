// The configuration text kept in the host's key/value storage under
// "corvel_nlu_remote_config": written after a download, read at start.
#ifndef LUMEN_SERVICES_STORED_CONFIG_H_
#define LUMEN_SERVICES_STORED_CONFIG_H_

#include <string>

namespace lumen {

// Reads the stored text into text. True only when a non-empty text was read.
bool ReadStoredConfig(std::string& text);

// Stores text unchanged. Returns the storage's result; false when the
// storage cannot be reached.
bool WriteStoredConfig(const std::string& text);

}  // namespace lumen

#endif  // LUMEN_SERVICES_STORED_CONFIG_H_
