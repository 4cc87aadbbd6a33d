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
};

struct VariableEntry {
  std::string key;
  WString value;
};

using VocabMap = std::map<std::string, std::set<WString>>;
using RegexVocabMap = std::map<std::string, std::vector<WString>>;
using IntentMap = std::map<std::string, IntentConfig>;
using VariableList = std::vector<VariableEntry>;

struct NluConfig {
  int64_t version = 0;
  VocabMap vocabMap;
  RegexVocabMap regexVocabMap;
  IntentMap intentMap;
  VariableList variableEntrys;
  // The "options" member; a host-built record has none (all off).
  MatchOptions options;
};

// Null means "no configuration". Nobody modifies a configuration once it is
// handed out.
using NluConfigPtr = std::shared_ptr<NluConfig>;

}  // namespace lumen

#endif  // LUMEN_CONFIG_NLU_CONFIG_H_
