// The download request of the published configuration, handed to the
// host's HTTP service. Immutable; safe to call from any thread.
#ifndef LUMEN_SERVICES_CONFIG_REQUEST_H_
#define LUMEN_SERVICES_CONFIG_REQUEST_H_

#include <cstdint>
#include <map>
#include <string>

#include "cp/ServiceInterfaces.h"

namespace lumen {

class ConfigRequest : public cp::RequestInterface {
 public:
  explicit ConfigRequest(std::string url);

  // url; method 1 (GET); no headers; empty body, content type and save
  // path; no redirects followed; a 300-second timeout.
  std::string url() override;
  int32_t method() override;
  std::map<std::string, std::string> headers() override;
  std::string body() override;
  std::string contentType() override;
  std::string savePath() override;
  bool followRedirects() override;
  int32_t timeoutSeconds() override;

 private:
  const std::string url_;
};

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_REQUEST_H_
