#include "services/ConfigUpdate.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/Log.h"
#include "services/ConfigRequest.h"
#include "services/ConfigResponseCallback.h"
#include "services/HostFailure.h"
#include "services/ServiceLookup.h"
#include "support/LogRedaction.h"
#include "support/PublishedConfig.h"

namespace lumen {

namespace {

// Finds a service by the name tied to its interface type. The result may be null, so callers test
// it before use.
template <typename T>
std::shared_ptr<T> LookUpService() {
  const std::string name = LookupName<T>();
  return GetServiceFromServiceManager<T>(ServiceHolder::Instance().GetServiceManager(), name);
}

void RunConfigUpdateSteps(int64_t currentVersion, ConfigTextCheck readsAsConfig) {
  LogPrintf("config update.");
  // Held until the run ends, after its last message.
  std::shared_ptr<cp::GrayServiceInterface> gray = LookUpService<cp::GrayServiceInterface>();
  if (!gray) {
    LogPrintf("gray is null.");
    return;
  }
  const std::string value = gray->getConfig(kGrayNamespace, kGrayConfigKey, "");
  if (value.empty()) {
    LogPrintf("value is empty.");
    return;
  }
  const std::optional<PublishedConfig> published = ParsePublishedConfig(value);
  if (!published) {
    LogPrintf("json is error. data=%s", LoggableText(value).c_str());
    return;
  }
  if (published->version == currentVersion) {
    LogPrintf("version is same. %lld", static_cast<long long>(currentVersion));
    return;
  }
  LogPrintf("update new config. url=%s, version=%lld", LoggableUrl(published->url).c_str(),
            static_cast<long long>(published->version));
  std::shared_ptr<cp::HttpServiceInterface> http = LookUpService<cp::HttpServiceInterface>();
  if (!http) {
    LogPrintf("http is null.");
    return;
  }
  std::shared_ptr<cp::RequestInterface> request = std::make_shared<ConfigRequest>(published->url);
  // The response may arrive after this run has returned, so the callback carries the check itself
  // and refers to nothing on this stack.
  std::shared_ptr<cp::ResponseCallback> callback =
      std::make_shared<ConfigResponseCallback>(readsAsConfig);
  // The host keeps its own references for as long as the download runs.
  (void)http->request(request, callback);
}

}  // namespace

namespace update_thread {

// The thread's copy of the version travels in its start argument itself,
// and the check in its start routine, so starting a thread allocates
// nothing that could fail or leak.
static_assert(sizeof(void*) >= sizeof(int64_t), "the version must fit the start argument");

namespace {

// The pointer is only a carrier for the number and must not be dereferenced. Going through
// intptr_t keeps the sign, so -1 comes back from VersionOf as -1.
void* VersionArgument(int64_t version) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(version));
}

}  // namespace

int64_t VersionOf(void* argument) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(argument));
}

void Start(void* (*main)(void*), int64_t currentVersion) {
  pthread_t thread;
  // Every creation failure is reported under the same error code, whatever value pthread_create
  // returned.
  if (pthread_create(&thread, nullptr, main, VersionArgument(currentVersion)) != 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "config update thread not started");
  }
  // The new thread may already be running here, so an exception from this step does not mean that
  // no update takes place.
  if (const int error = pthread_detach(thread); error != 0) {
    throw std::system_error(error, std::system_category(), "config update thread not detached");
  }
}

}  // namespace update_thread

// This is the outermost frame of the update's work in the thread, where an escaping exception
// would end the process; hence the catch-all as well.
void RunConfigUpdate(int64_t currentVersion, ConfigTextCheck readsAsConfig) noexcept {
  try {
    RunConfigUpdateSteps(currentVersion, readsAsConfig);
  } catch (const std::exception& e) {
    ReportHostFailure("config update failed", e.what());
  } catch (...) {
    ReportHostFailure("config update failed", "unknown error");
  }
}

}  // namespace lumen
