// The JSON configuration reader on arbitrary bytes: it must return a
// configuration or null and never crash, leak or recurse without bound.
// Properties checked on top:
//  - the text ends at its first zero byte: whatever follows changes
//    nothing;
//  - narrow names never hold a zero byte (strings are cut there);
//  - the names the engine converts or hands to the host (vocabulary names,
//    intent keys, slot tags) pass the UTF-8 conversion of the wide texts;
//  - reading is deterministic;
//  - the linter, which reads the text with the reader's own walk, finds an
//    error of kind "json" or "utf8" exactly when the reader refuses the
//    text (but for nesting past the linter's cap).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "fuzz/FuzzSupport.h"
#include "lint/ConfigLint.h"

namespace {

using lumen::NluConfig;
using lumen::NluConfigPtr;

bool SameSlots(const std::vector<lumen::SlotConfig>& a, const std::vector<lumen::SlotConfig>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].tag != b[i].tag) return false;
  }
  return true;
}

bool SameConfig(const NluConfig& a, const NluConfig& b) {
  if (a.version != b.version || a.vocabMap != b.vocabMap || a.regexVocabMap != b.regexVocabMap) {
    return false;
  }
  if (a.variableEntrys.size() != b.variableEntrys.size()) return false;
  for (size_t i = 0; i < a.variableEntrys.size(); ++i) {
    if (a.variableEntrys[i].key != b.variableEntrys[i].key ||
        a.variableEntrys[i].value != b.variableEntrys[i].value) {
      return false;
    }
  }
  if (a.intentMap.size() != b.intentMap.size()) return false;
  for (auto i = a.intentMap.begin(), j = b.intentMap.begin(); i != a.intentMap.end(); ++i, ++j) {
    if (i->first != j->first) return false;
    const lumen::IntentConfig& x = i->second;
    const lumen::IntentConfig& y = j->second;
    if (x.name != y.name || x.regexRules != y.regexRules || x.blackList != y.blackList ||
        !SameSlots(x.slots, y.slots)) {
      return false;
    }
  }
  return true;
}

bool Same(const NluConfigPtr& a, const NluConfigPtr& b) {
  if (!a || !b) return !a && !b;
  return SameConfig(*a, *b);
}

// Whether the linter says the engine refuses text, and whether only for its
// nesting.
std::pair<bool, bool> LintRefuses(const std::string& text) {
  bool refused = false;
  bool tooDeep = false;
  for (const lumen::lint::Finding& f : lumen::lint::LintConfig(text)) {
    if (f.kind == "json" || f.kind == "utf8") refused = true;
    if (f.kind == "json" && f.message.rfind("nested deeper", 0) == 0) tooDeep = true;
  }
  return {refused, tooDeep};
}

bool NoZero(const std::string& s) { return s.find('\0') == std::string::npos; }

bool Converts(const std::string& s) {
  try {
    (void)lumen::Utf8ToWide(s);
    return true;
  } catch (const std::range_error&) {
    return false;
  }
}

void CheckNames(const NluConfig& config) {
  for (const auto& [name, words] : config.vocabMap) FUZZ_CHECK(NoZero(name) && Converts(name));
  for (const auto& [name, patterns] : config.regexVocabMap) {
    FUZZ_CHECK(NoZero(name) && Converts(name));
  }
  for (const auto& entry : config.variableEntrys) FUZZ_CHECK(NoZero(entry.key));
  for (const auto& [key, intent] : config.intentMap) {
    FUZZ_CHECK(NoZero(key) && Converts(key));
    FUZZ_CHECK(NoZero(intent.name));
    for (const auto& slot : intent.slots) {
      FUZZ_CHECK(NoZero(slot.name) && NoZero(slot.tag) && Converts(slot.tag));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumen::fuzz::SilenceEngineOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NluConfigPtr config = lumen::ParseConfigJson(text);
  if (config) CheckNames(*config);
  FUZZ_CHECK(lumen::ReadsAsConfig(text) == (config != nullptr));
  FUZZ_CHECK(Same(config, lumen::ParseConfigJson(text)));
  const auto [refused, tooDeep] = LintRefuses(text);
  if (!tooDeep) FUZZ_CHECK(refused == (config == nullptr));
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    FUZZ_CHECK(Same(config, lumen::ParseConfigJson(text.substr(0, zero))));
  }
  return 0;
}
