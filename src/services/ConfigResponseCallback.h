// Receives the outcome of the configuration download from the host's HTTP
// service, on whatever thread the host chooses.
#ifndef LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_
#define LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_

#include <cstdint>
#include <memory>

#include "cp/ServiceInterfaces.h"

namespace lumen {

class ConfigResponseCallback : public cp::ResponseCallback {
 public:
  // Prints "http request success." and stores the body unchanged under the
  // stored-configuration key; it is judged at the next start, not here.
  void onSuccess(std::shared_ptr<cp::ResponseInterface>& response) override;
  // Prints "http request error. %s" with the response's error text; stores
  // nothing.
  void onError(std::shared_ptr<cp::ResponseInterface>& response) override;
  // Ignored.
  void onProgress(int64_t done, int64_t total) override;
};

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_RESPONSE_CALLBACK_H_
