// Sentence templates in a configuration, as written: the members "lists",
// "expansionRules" and "skipWords" of the root and "templates" of an
// intent (docs/templates.md). The template texts are kept as wide text;
// templates/ parses and compiles them when an engine is built.
#ifndef LUMEN_CONFIG_TEMPLATE_CONFIG_H_
#define LUMEN_CONFIG_TEMPLATE_CONFIG_H_

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/WideString.h"

namespace lumen {

// A context as a query carries it, or as a list value sets it: names to
// strings.
using TemplateContext = std::map<std::string, std::string>;

// One value of a list: `in` is a template; `out` the slot's canonical value
// (nothing: the spelling of the alternative `in` matched).
struct ListValueConfig {
  WString in;
  std::optional<std::string> out;
  TemplateContext context;
};

// A number range. The bounds, step and multiplier are decimal texts ("0",
// "0.5"), as the number kind writes them.
struct RangeConfig {
  std::string from = "0";
  std::string to = "0";
  std::string step = "1";
  std::string multiplier = "1";
  enum class Fractions { kNone, kHalves, kTenths } fractions = Fractions::kNone;
  std::string type;  // "percentage" accepts a '%' sign and "percent"; others are labels
};

struct TemplateListConfig {
  enum class Kind { kValues, kRange, kWildcard } kind = Kind::kValues;
  std::vector<ListValueConfig> values;
  RangeConfig range;
};

using TemplateListMap = std::map<std::string, TemplateListConfig>;
using ExpansionRuleMap = std::map<std::string, WString>;

// One test of requiresContext or excludesContext: the name holds one of
// values, or (slot) is present at all and becomes a slot.
struct ContextTestConfig {
  std::string name;
  std::vector<std::string> values;
  bool slot = false;
};

struct TemplateGroupConfig {
  std::vector<WString> sentences;
  std::vector<std::pair<std::string, std::string>> slots;  // constant slots, in order
  std::vector<ContextTestConfig> requiresContext;
  std::vector<ContextTestConfig> excludesContext;
  ExpansionRuleMap expansionRules;
  TemplateListMap lists;
  std::optional<std::string> response;
  std::optional<bool> ignoreWhitespace;  // nothing: the root's option
};

}  // namespace lumen

#endif  // LUMEN_CONFIG_TEMPLATE_CONFIG_H_
