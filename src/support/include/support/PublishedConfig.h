// The gray entry that announces a published configuration: a JSON object
// with "version" (a signed 64-bit integer) and "url" (a string).
#ifndef LUMEN_SERVICES_PUBLISHED_CONFIG_H_
#define LUMEN_SERVICES_PUBLISHED_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>

namespace lumen {

struct PublishedConfig {
  int64_t version = 0;
  std::string url;  // up to its first zero character
};

// The entry in value, or nothing when value does not parse as JSON, its
// root is not an object, or "version" or "url" is missing or of the wrong
// type (tested in that order). Other members are ignored; of two members
// with one name the first counts. Never throws for bad input.
std::optional<PublishedConfig> ParsePublishedConfig(const std::string& value);

}  // namespace lumen

#endif  // LUMEN_SERVICES_PUBLISHED_CONFIG_H_
