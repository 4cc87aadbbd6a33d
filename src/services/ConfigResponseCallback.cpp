#include "services/ConfigResponseCallback.h"

#include <exception>
#include <string>

#include "common/Log.h"
#include "services/HostFailure.h"
#include "services/StoredConfig.h"
#include "support/LogRedaction.h"

namespace lumen {

namespace {

// Why body must not replace the stored copy, or null when it may.
const char* RefusalOf(const std::string& body, ConfigTextCheck readsAsConfig) {
  if (body.empty()) return "the body is empty";
  if (!readsAsConfig(body)) return "the body does not read as a configuration";
  return nullptr;
}

}  // namespace

ConfigResponseCallback::ConfigResponseCallback(ConfigTextCheck readsAsConfig)
    : readsAsConfig_(readsAsConfig) {}

// Both callbacks run inside the host's code: nothing may be thrown back
// into it.

void ConfigResponseCallback::onSuccess(std::shared_ptr<cp::ResponseInterface>& response) {
  LogPrintf("http request success.");
  try {
    if (!response) return;
    const std::string body = response->body();
    if (const char* refusal = RefusalOf(body, readsAsConfig_)) {
      LogErrorLine(std::string("downloaded config not stored: ") + refusal +
                   "; the stored copy stays");
      return;
    }
    (void)WriteStoredConfig(body);  // a failed write reports itself
  } catch (const std::exception& e) {
    ReportHostFailure("http request success: config not stored", e.what());
  } catch (...) {
    ReportHostFailure("http request success: config not stored", "unknown error");
  }
}

void ConfigResponseCallback::onError(std::shared_ptr<cp::ResponseInterface>& response) {
  try {
    const std::string error = response ? response->error() : std::string();
    LogPrintf("http request error. %s", LoggableText(error).c_str());
  } catch (const std::exception& e) {
    ReportHostFailure("http request error", e.what());
  } catch (...) {
    ReportHostFailure("http request error", "unknown error");
  }
}

void ConfigResponseCallback::onProgress(int64_t, int64_t) {}

}  // namespace lumen
