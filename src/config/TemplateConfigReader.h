// The template members of a configuration (config/TemplateConfig.h), read
// from JSON values: those the table-led walk of ParseConfigJson found, and
// run-time lists.
#ifndef LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_
#define LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_

#include <rapidjson/document.h>

#include <cstddef>
#include <map>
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

// The template members of a configuration text read into config, whose
// intents are already read (a second reading of the whole text, made only
// when it names a template member at all: the linter's). Throws
// std::range_error on text that is not UTF-8.
void ReadTemplateMembers(const std::string& text, NluConfig& config);

// Where the template members of a configuration text stand, as the
// table-led walk (ParseConfigJson) found them: byte offsets, the value's
// first character and one past its last.
struct TemplateMemberTexts {
  struct Span {
    size_t begin = 0;
    size_t end = 0;
  };
  std::optional<Span> lists;           // the root's
  std::optional<Span> expansionRules;  // the root's
  std::optional<Span> skipWords;
  std::map<std::string, Span> templates;  // an intent's, by its key
};

// The template members at those places of text read into config, each
// value parsed alone: the rest of the text is not read again. Throws
// std::range_error on text that is not UTF-8.
void ReadTemplateMembersAt(const std::string& text, const TemplateMemberTexts& where,
                           NluConfig& config);

// A JSON number as decimal text ("3", "0.5", "-2"); nothing for another
// value.
std::optional<std::string> NumberText(const rapidjson::Value& v);

}  // namespace lumen

#endif  // LUMEN_CONFIG_TEMPLATE_CONFIG_READER_H_
