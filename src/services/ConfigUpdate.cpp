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
#include "services/LogRedaction.h"
#include "services/PublishedConfig.h"
#include "services/ServiceLookup.h"

namespace lumen {

namespace {

template <typename T>
std::shared_ptr<T> LookUpService() {
  const std::string name = LookupName<T>();
  return GetServiceFromServiceManager<T>(ServiceHolder::Instance().GetServiceManager(), name);
}

void RunConfigUpdateSteps(int64_t currentVersion) {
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
    LogPrintf("json is error. data=%s", RedactSecrets(value).c_str());
    return;
  }
  if (published->version == currentVersion) {
    LogPrintf("version is same. %lld", static_cast<long long>(currentVersion));
    return;
  }
  LogPrintf("update new config. url=%s, version=%lld", RedactSecrets(published->url).c_str(),
            static_cast<long long>(published->version));
  std::shared_ptr<cp::HttpServiceInterface> http = LookUpService<cp::HttpServiceInterface>();
  if (!http) {
    LogPrintf("http is null.");
    return;
  }
  std::shared_ptr<cp::RequestInterface> request = std::make_shared<ConfigRequest>(published->url);
  std::shared_ptr<cp::ResponseCallback> callback = std::make_shared<ConfigResponseCallback>();
  // The host keeps its own references for as long as the download runs.
  (void)http->request(request, callback);
}

// The thread's copy of the version travels in its start argument itself, so
// starting a thread allocates nothing that could fail or leak.
static_assert(sizeof(void*) >= sizeof(int64_t), "the version must fit the start argument");

void* VersionArgument(int64_t version) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(version));
}

void* UpdateThreadMain(void* argument) {
  RunConfigUpdate(static_cast<int64_t>(reinterpret_cast<intptr_t>(argument)));
  return nullptr;
}

}  // namespace

void RunConfigUpdate(int64_t currentVersion) noexcept {
  try {
    RunConfigUpdateSteps(currentVersion);
  } catch (const std::exception& e) {
    ReportHostFailure("config update failed", e.what());
  } catch (...) {
    ReportHostFailure("config update failed", "unknown error");
  }
}

void StartConfigUpdateThread(int64_t currentVersion) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &UpdateThreadMain, VersionArgument(currentVersion)) != 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "config update thread not started");
  }
  if (const int error = pthread_detach(thread); error != 0) {
    throw std::system_error(error, std::system_category(), "config update thread not detached");
  }
}

}  // namespace lumen
