// The background check for a newer published configuration.
#ifndef LUMEN_SERVICES_CONFIG_UPDATE_H_
#define LUMEN_SERVICES_CONFIG_UPDATE_H_

#include <cstdint>

namespace lumen {

// Starts one detached thread that asks the host's gray service for the
// published configuration and, when its version differs from
// currentVersion, has it downloaded and stored for the next start.
// Throws std::system_error when the thread cannot be started.
void StartConfigUpdateThread(int64_t currentVersion);

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_UPDATE_H_
