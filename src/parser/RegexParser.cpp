#include "parser/RegexParser.h"

#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"
#include "parser/TaggedQuery.h"

namespace lumen {

void RegexParser::Init(const IntentMap& intentMap) {
  intents_ = intentMap;
  ruleCache_ = std::make_unique<RuleCache>();
  intentRules_.clear();
  for (const auto& [key, intent] : intents_) {
    IntentRules entry{&key, &intent, {}};
    for (const WString& rule : intent.regexRules) entry.rules.push_back(ruleCache_->Get(rule));
    intentRules_.push_back(std::move(entry));
  }
}

bool RegexParser::TagsFitSlots(const std::vector<Tag>& tags, const Combination& combination,
                               const IntentConfig& intent) {
  for (uint32_t index : combination) {
    const std::string& name = tags[index].name;
    bool fits = false;
    for (const SlotConfig& slot : intent.slots) {
      if (slot.tag == name) {
        fits = true;
        break;
      }
    }
    if (!fits) return false;
  }
  return true;
}

std::vector<IntentResult> RegexParser::Process(const char* query, const IntentResult& tagged,
                                               int32_t& errorCode) const {
  std::vector<IntentResult> candidates;
  try {
    const WString wide = Utf8ToWide(query);
    std::vector<Tag> tags = tagged.slots;
    SortTags(tags);
    const CombinationSet combinations = BuildTagCombinations(tags, maxCombinations_);
    std::vector<const Tag*> chain;
    for (const Combination& combination : combinations) {
      chain.clear();
      for (uint32_t index : combination) chain.push_back(&tags[index]);
      for (const IntentRules& entry : intentRules_) {
        if (!TagsFitSlots(tags, combination, *entry.intent)) continue;
        const WString taggedQuery = BuildTaggedQuery(wide, chain);
        for (const CachedRule* rule : entry.rules) {
          if (!rule->Matches(taggedQuery)) continue;
          IntentResult candidate;
          candidate.intent = *entry.key;
          candidate.query = wide;
          for (const Tag* t : chain) candidate.slots.push_back(*t);
          candidates.push_back(std::move(candidate));
          break;  // the first matching rule ends this intent's rules
        }
      }
    }
    return candidates;
  } catch (const std::exception&) {
    LogErrorLine("regex parser process exception!");
    errorCode = -2;
    return {};
  }
}

}  // namespace lumen
