// The background check for a newer published configuration.
//
// One run asks the host's gray service for the entry "lumen_nlu_config" in
// the namespace "corvel" and, when the published version differs from the
// running one, has the host's HTTP service download it; the download's
// callback stores the text for the next InitEngin. The running engine is
// never touched, nor is the shared UTF-8 converter.
#ifndef LUMEN_SERVICES_CONFIG_UPDATE_H_
#define LUMEN_SERVICES_CONFIG_UPDATE_H_

#include <cstdint>

namespace lumen {

inline constexpr char kGrayNamespace[] = "corvel";
inline constexpr char kGrayConfigKey[] = "lumen_nlu_config";

// Starts one detached thread running RunConfigUpdate(currentVersion).
// Throws std::system_error with std::errc::resource_unavailable_try_again
// when the thread cannot be created, and with the failure's code when it
// cannot be detached.
void StartConfigUpdateThread(int64_t currentVersion);

// One update run, on the calling thread. Prints "config update." and then,
// each ending the run: the lookup messages and "gray is null."; "value is
// empty."; "json is error. data=%s"; "version is same. %lld"; or "update
// new config. url=%s, version=%lld", the lookup messages and either "http
// is null." or nothing further once the request is handed to the host.
// Only equality with currentVersion skips the download: a lower published
// version is fetched too. Nothing is retried. An exception from the host's
// services ends the run with a line on standard error; none escapes.
void RunConfigUpdate(int64_t currentVersion) noexcept;

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_UPDATE_H_
