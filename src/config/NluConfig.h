// The whole configuration of an engine, in memory: plain values.
//
// Names and keys stay narrow (UTF-8 bytes as they stood in the source);
// everything later matched against a query (words, patterns, rules,
// black-list entries, variable values) is wide, converted once when the
// configuration is read.
#ifndef LUMEN_CONFIG_NLU_CONFIG_H_
#define LUMEN_CONFIG_NLU_CONFIG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/WideString.h"
#include "config/MatchOptions.h"
#include "config/TemplateConfig.h"
#include "config/WordSet.h"

namespace lumen {

struct SlotConfig {
  std::string name;
  std::string tag;  // the tag (vocabulary name) this slot takes
};

struct IntentConfig {
  std::string name;  // the record's own name; may differ from its key
  std::vector<SlotConfig> slots;
  std::vector<WString> regexRules;
  std::vector<WString> blackList;  // carried, never consulted
  // Sentence templates (docs/templates.md); an intent may hold these alone.
  std::vector<TemplateGroupConfig> templates;
};

struct VariableEntry {
  std::string key;
  WString value;
};

using VocabMap = std::map<std::string, WordSet>;
using RegexVocabMap = std::map<std::string, std::vector<WString>>;
using IntentMap = std::map<std::string, IntentConfig>;
using VariableList = std::vector<VariableEntry>;

// What a slot's text may be read as, to give its canonical value
// (values/ValueResolver.h): the "valueKinds" member.
enum class ValueKind {
  kNumber,    // a number, as decimal text: "twenty five" -> "25"
  kPercent,   // a percentage, as its number: "50%" -> "50"
  kDuration,  // a length of time, as ISO 8601: "10 minutes" -> "PT10M"
  // A day, a time of day, or both, said relative to a reference instant, as
  // ISO 8601: "tomorrow" -> "2027-01-05", "7 pm" -> "19:00:00", "明天晚上七点"
  // -> "2027-01-05T19:00:00+08:00".
  kDate,
  kTime,
  kDateTime,
};

// The "values" member: for a vocabulary name, each word's canonical value.
// The words are wide (matched against a slot's text), the values narrow
// (UTF-8, handed to the host).
using ValueMap = std::map<std::string, std::map<WString, std::string>>;
// The "valueKinds" member: for a vocabulary name (word or pattern
// vocabulary), the kind its slots' texts are read as.
using ValueKindMap = std::map<std::string, ValueKind>;

struct NluConfig {
  int64_t version = 0;
  VocabMap vocabMap;
  RegexVocabMap regexVocabMap;
  IntentMap intentMap;
  VariableList variableEntrys;
  // The "options" member; a host-built record has none (all off).
  MatchOptions options;
  // Canonical values of slots; both empty unless the configuration has them.
  ValueMap values;
  ValueKindMap valueKinds;
  // The "builtins" member: tag names whose tags the value readers find in
  // the query (values/ValueStretches.h), each read as its kind.
  ValueKindMap builtins;
  // What the templates share: lists, expansion rules, and the words removed
  // from a query before templates are matched. All empty unless the
  // configuration has templates.
  TemplateListMap lists;
  ExpansionRuleMap expansionRules;
  std::vector<WString> skipWords;
};

// Null means "no configuration". Nobody modifies a configuration once it is
// handed out.
using NluConfigPtr = std::shared_ptr<NluConfig>;

}  // namespace lumen

#endif  // LUMEN_CONFIG_NLU_CONFIG_H_
