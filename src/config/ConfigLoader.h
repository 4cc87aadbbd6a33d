// Where an InitEngin's configuration comes from: the stored copy, else the local file.
#ifndef LUMEN_CONFIG_CONFIG_LOADER_H_
#define LUMEN_CONFIG_CONFIG_LOADER_H_

#include <string>

#include "config/NluConfig.h"

namespace lumen {

// The configuration an InitEngin starts from: the stored copy in the host's
// key/value storage whenever it parses (whatever its version), otherwise the
// local file at localPath. Null when neither yields one. Prints one message
// per step ("use remote config. version=%lld", "remote config load failed",
// "use local config. version=%lld", "local config load failed"). Never
// throws for a bad source; it only reads, never writes back.
NluConfigPtr LoadNluConfig(const std::string& localPath);

}  // namespace lumen

#endif  // LUMEN_CONFIG_CONFIG_LOADER_H_
