// Receives the outcome of the configuration download from the host's HTTP
// service, on whatever thread the host chooses.
#ifndef LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_
#define LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_

#include <cstdint>
#include <memory>

#include "cp/ServiceInterfaces.h"
#include "services/ConfigTextCheck.h"

namespace lumen {

class ConfigResponseCallback : public cp::ResponseCallback {
 public:
  // REQUIRES: readsAsConfig is not null.
  explicit ConfigResponseCallback(ConfigTextCheck readsAsConfig);

  // Prints "http request success." and stores the body unchanged under the
  // stored-configuration key when it reads as a configuration. An empty
  // body, or one that does not read as a configuration, is not stored: the
  // stored copy stays as it was, so the next start still has the last good
  // configuration, and one line on standard error says why.
  void onSuccess(std::shared_ptr<cp::ResponseInterface>& response) override;
  // Prints "http request error. %s" with the response's error text
  // (credentials masked, control characters escaped); stores nothing.
  void onError(std::shared_ptr<cp::ResponseInterface>& response) override;
  // Ignored.
  void onProgress(int64_t done, int64_t total) override;

 private:
  const ConfigTextCheck readsAsConfig_;
};

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_
