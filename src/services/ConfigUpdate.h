// The background check for a newer published configuration.
//
// One run asks the host's gray service for the entry "lumen_nlu_config" in
// the namespace "corvel" and, when the published version differs from the
// running one, has the host's HTTP service download it; the download's
// callback stores the text for the next InitEngin when it reads as a
// configuration. The running engine is never touched, nor is the shared
// UTF-8 converter.
#ifndef LUMEN_SERVICES_CONFIG_UPDATE_H_
#define LUMEN_SERVICES_CONFIG_UPDATE_H_

#include <cstdint>

#include "services/ConfigTextCheck.h"
#include "support/ServiceKeys.h"

namespace lumen {

// One update run, on the calling thread. Prints "config update." and then,
// each ending the run: the lookup messages and "gray is null."; "value is
// empty."; "json is error. data=%s"; "version is same. %lld"; or "update
// new config. url=%s, version=%lld", the lookup messages and either "http
// is null." or nothing further once the request is handed to the host.
// The gray value and the URL are printed with credentials masked and
// control characters escaped. Only equality with currentVersion skips the
// download: a lower published version is fetched too. The download is
// stored only when readsAsConfig accepts it (ConfigResponseCallback).
// Nothing is retried. An exception from the host's services ends the run
// with a line on standard error; none escapes.
// REQUIRES: readsAsConfig is not null.
void RunConfigUpdate(int64_t currentVersion, ConfigTextCheck readsAsConfig) noexcept;

namespace update_thread {

// Starts one detached thread running main with currentVersion as its start
// argument (read back with VersionOf). Throws std::system_error with
// std::errc::resource_unavailable_try_again when the thread cannot be
// created, and with the failure's code when it cannot be detached.
void Start(void* (*main)(void*), int64_t currentVersion);
int64_t VersionOf(void* argument);

template <ConfigTextCheck ReadsAsConfig>
void* Main(void* argument) {
  RunConfigUpdate(VersionOf(argument), ReadsAsConfig);
  return nullptr;
}

}  // namespace update_thread

// Starts one detached thread running RunConfigUpdate(currentVersion,
// ReadsAsConfig); throws as update_thread::Start. The check is a template
// argument so that it travels in the thread's start routine: the start
// argument already carries the version, and nothing is allocated.
// REQUIRES: ReadsAsConfig is not null.
template <ConfigTextCheck ReadsAsConfig>
void StartConfigUpdateThread(int64_t currentVersion) {
  update_thread::Start(&update_thread::Main<ReadsAsConfig>, currentVersion);
}

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_UPDATE_H_
