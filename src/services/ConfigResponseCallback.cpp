#include "services/ConfigResponseCallback.h"

#include <exception>
#include <string>

#include "common/Log.h"
#include "services/HostFailure.h"
#include "services/LogRedaction.h"
#include "services/StoredConfig.h"

namespace lumen {

// Both callbacks run inside the host's code: nothing may be thrown back
// into it.

void ConfigResponseCallback::onSuccess(std::shared_ptr<cp::ResponseInterface>& response) {
  LogPrintf("http request success.");
  try {
    if (response) (void)WriteStoredConfig(response->body());
  } catch (const std::exception& e) {
    ReportHostFailure("http request success: config not stored", e.what());
  } catch (...) {
    ReportHostFailure("http request success: config not stored", "unknown error");
  }
}

void ConfigResponseCallback::onError(std::shared_ptr<cp::ResponseInterface>& response) {
  try {
    const std::string error = response ? response->error() : std::string();
    LogPrintf("http request error. %s", RedactSecrets(error).c_str());
  } catch (const std::exception& e) {
    ReportHostFailure("http request error", e.what());
  } catch (...) {
    ReportHostFailure("http request error", "unknown error");
  }
}

void ConfigResponseCallback::onProgress(int64_t, int64_t) {}

}  // namespace lumen
