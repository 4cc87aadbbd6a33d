#include "tagger/Tagger.h"

#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"

namespace lumen {

bool Tagger::Init(VocabMap vocabMap, RegexVocabMap regexVocabMap, VariableList) {
  vocabMap_ = std::move(vocabMap);
  regexVocabMap_ = std::move(regexVocabMap);
  for (const auto& [name, words] : vocabMap_) {
    uint32_t longest = 0;
    for (const WString& w : words) longest = std::max<uint32_t>(longest, w.size());
    vocabMaxLength_.emplace(name, longest);
  }
  LogLine("3333333333333333333333333");
  return true;
}

std::optional<IntentResult> Tagger::Process(const char* query, int32_t& errorCode) const {
  try {
    const WString wide = Utf8ToWide(query);
    IntentResult result;
    return result;
  } catch (const std::exception&) {
    LogErrorLine("tagger process exception!");
    errorCode = -1;
    return std::nullopt;
  }
}

}  // namespace lumen
