/*
 * Answers the host's questions about one download with fixed values; only the URL, set at
 * construction, differs from one request to the next.
 */
#include "services/ConfigRequest.h"

#include <utility>

namespace lumen {

ConfigRequest::ConfigRequest(std::string url) : url_(std::move(url)) {}

std::string ConfigRequest::url() { return url_; }
int32_t ConfigRequest::method() { return 1; }
std::map<std::string, std::string> ConfigRequest::headers() { return {}; }
std::string ConfigRequest::body() { return {}; }
std::string ConfigRequest::contentType() { return {}; }
std::string ConfigRequest::savePath() { return {}; }
bool ConfigRequest::followRedirects() { return false; }
int32_t ConfigRequest::timeoutSeconds() { return 300; }

}  // namespace lumen
