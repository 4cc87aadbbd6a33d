// The template members of a configuration (config/TemplateConfig.h), read
// from the JSON document of ParseConfigJson.
#ifndef LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_
#define LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_

#include <rapidjson/document.h>

#include <optional>
#include <string>

#include "config/NluConfig.h"

namespace lumen {

// The root's "lists", "expansionRules" and "skipWords". A member of another type is passed
// over (the linter says so). Throws std::range_error on text that is not
// UTF-8, as the reader does.
void ReadTemplateRoot(const rapidjson::Value& root, NluConfig& config);

// An intent's "templates".
void ReadIntentTemplates(const rapidjson::Value& intent, IntentConfig& config);

// "lists" as the root and a group hold it, and as run-time lists are given
// (lumen_engine_from_json_with_lists): an object of lists. Members that are
// not lists are passed over.
TemplateListMap ReadTemplateLists(const rapidjson::Value& lists);

// The template members of a configuration text that ParseConfigJson has
// read into config (a second reading, made only when the text names a
// template member at all). Throws std::range_error on text that is not
// UTF-8.
void ReadTemplateMembers(const std::string& text, NluConfig& config);

// A JSON number as decimal text ("3", "0.5", "-2"); nothing for another
// value.
std::optional<std::string> NumberText(const rapidjson::Value& v);

}  // namespace lumen

#endif  // LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_
