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
                                               int32_t& errorCode, QueryTrace* trace) const {
  std::vector<IntentResult> candidates;
  try {
    const WString wide = Utf8ToWide(query);
    std::vector<Tag> tags = tagged.slots;
    SortTags(tags);
    bool capped = false;
    const CombinationSet combinations = BuildTagCombinations(tags, maxCombinations_, &capped);
    if (trace != nullptr) {
      trace->combinationsCapped = capped;
      for (const Combination& combination : combinations) {
        auto& spelled = trace->combinations.emplace_back();
        for (uint32_t index : combination) spelled.push_back(tags[index]);
      }
    }
    std::vector<const Tag*> chain;
    WString taggedQuery;
    size_t combinationIndex = 0;
    for (const Combination& combination : combinations) {
      chain.clear();
      for (uint32_t index : combination) chain.push_back(&tags[index]);
      bool built = false;  // the tagged query is made once, for the first intent that fits
      for (const IntentRules& entry : intentRules_) {
        QueryTrace::Attempt* attempt = nullptr;
        if (trace != nullptr) {
          attempt = &trace->attempts.emplace_back();
          attempt->combination = combinationIndex;
          attempt->intent = *entry.key;
        }
        if (!TagsFitSlots(tags, combination, *entry.intent)) continue;
        if (!built) {
          taggedQuery = BuildTaggedQuery(wide, chain);
          built = true;
        }
        if (attempt != nullptr) {
          attempt->slotsFit = true;
          attempt->taggedQuery = taggedQuery;
        }
        for (size_t r = 0; r < entry.rules.size(); ++r) {
          const CachedRule* rule = entry.rules[r];
          if (!rule->Matches(taggedQuery)) continue;
          if (attempt != nullptr) attempt->matchedRule = static_cast<int>(r);
          IntentResult candidate;
          candidate.intent = *entry.key;
          candidate.query = wide;
          for (const Tag* t : chain) candidate.slots.push_back(*t);
          candidates.push_back(std::move(candidate));
          break;  // the first matching rule ends this intent's rules
        }
      }
      ++combinationIndex;
    }
    return candidates;
  } catch (const std::exception&) {
    LogErrorLine("regex parser process exception!");
    errorCode = -2;
    return {};
  }
}

}  // namespace lumen
