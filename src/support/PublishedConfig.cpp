#include "support/PublishedConfig.h"

#include <rapidjson/document.h>

namespace lumen {

std::optional<PublishedConfig> ParsePublishedConfig(const std::string& value) {
  rapidjson::Document document;
  // The value comes from outside: iterative parsing keeps a deeply nested
  // text from exhausting the stack, and accepts exactly what the default
  // recursive parse accepts.
  document.Parse<rapidjson::kParseIterativeFlag>(value.c_str());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  // FindMember returns the first member of a name.
  const auto version = document.FindMember("version");
  if (version == document.MemberEnd() || !version->value.IsInt64()) return std::nullopt;
  const auto url = document.FindMember("url");
  if (url == document.MemberEnd() || !url->value.IsString()) return std::nullopt;
  PublishedConfig published;
  published.version = version->value.GetInt64();
  published.url = url->value.GetString();  // stops at the first zero character
  return published;
}

}  // namespace lumen
