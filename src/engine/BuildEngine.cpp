#include "engine/BuildEngine.h"

#include "common/Log.h"
#include "common/Utf8.h"

namespace lumen {

namespace {

std::vector<WString> WideList(const std::vector<std::string>& texts) {
  std::vector<WString> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(Utf8ToWide(t));
  return out;
}

// A name the engine converts to wide text or hands to the host (see
// ParseConfigJson): it must pass the same conversion as the texts.
const std::string& Name(const std::string& name) {
  (void)Utf8ToWide(name);
  return name;
}

}  // namespace

std::shared_ptr<NluEngine> BuildEngineFromConfig(const NluConfig& config) {
  auto engine = std::make_shared<NluEngine>();
  engine->Init(config);
  return engine;
}

NluConfig ConfigFromBuildRecord(const NluBuildConfig& record) {
  NluConfig config;

  RegexVocabMap regexVocabs;
  for (const auto& [name, patterns] : record.regexVocabMap) {
    LogLine(Name(name));  // a name that is not UTF-8 is not printed
    regexVocabs[name] = WideList(patterns);
  }
  config.regexVocabMap = std::move(regexVocabs);

  VocabMap vocabs;
  for (const auto& [name, words] : record.vocabMap) {
    WordSet wide;
    for (const std::string& w : words) wide.insert(Utf8ToWide(w));  // equal wide forms merge
    vocabs[Name(name)] = std::move(wide);
  }
  config.vocabMap = std::move(vocabs);

  IntentMap intents;
  for (const auto& [key, built] : record.intentMap) {
    IntentConfig intent;
    intent.name = built.name;
    intent.regexRules = WideList(built.regexRules);
    intent.blackList = WideList(built.blackList);
    for (const StringPair& slot : built.slots) {
      intent.slots.push_back(SlotConfig{slot.first, Name(slot.second)});
    }
    intents[Name(key)] = std::move(intent);
  }
  config.intentMap = std::move(intents);

  VariableList variables;
  for (const StringPair& v : record.variableEntrys) {
    variables.push_back(VariableEntry{v.first, Utf8ToWide(v.second)});
  }
  config.variableEntrys = std::move(variables);
  return config;
}

}  // namespace lumen
