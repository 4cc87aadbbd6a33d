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
  acceptingIntents_.clear();
  intentWords_ = (intents_.size() + 63) / 64;
  for (const auto& [key, intent] : intents_) {
    std::vector<const CachedRule*> rules;
    rules.reserve(intent.regexRules.size());
    for (const WString& rule : intent.regexRules) rules.push_back(ruleCache_->Get(rule));
    const size_t index = intentRules_.size();
    for (const SlotConfig& slot : intent.slots) {
      auto& mask = acceptingIntents_[slot.tag];
      mask.resize(intentWords_, 0);
      mask[index / 64] |= uint64_t{1} << (index % 64);
    }
    intentRules_.push_back(
        IntentRules{&key, &intent, std::make_unique<IntentRuleSet>(std::move(rules))});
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

namespace {

IntentResult MakeCandidate(const std::string& intent, const WString& wide,
                           const std::vector<const Tag*>& chain) {
  IntentResult candidate;
  candidate.intent = intent;
  candidate.query = wide;
  candidate.slots.reserve(chain.size());
  for (const Tag* t : chain) candidate.slots.push_back(*t);
  return candidate;
}

}  // namespace

std::vector<IntentResult> RegexParser::ProcessTraced(const WString& wide,
                                                     const std::vector<Tag>& tags,
                                                     const CombinationSet& combinations,
                                                     QueryTrace& trace) const {
  std::vector<IntentResult> candidates;
  std::vector<const Tag*> chain;
  WString taggedQuery;
  size_t combinationIndex = 0;
  for (const Combination& combination : combinations) {
    chain.clear();
    for (uint32_t index : combination) chain.push_back(&tags[index]);
    bool built = false;  // the tagged query is made once, for the first intent that fits
    for (const IntentRules& entry : intentRules_) {
      QueryTrace::Attempt& attempt = trace.attempts.emplace_back();
      attempt.combination = combinationIndex;
      attempt.intent = *entry.key;
      if (!TagsFitSlots(tags, combination, *entry.intent)) continue;
      if (!built) {
        taggedQuery = BuildTaggedQuery(wide, chain);
        built = true;
      }
      attempt.slotsFit = true;
      attempt.taggedQuery = taggedQuery;
      const auto& rules = entry.rules->rules();
      for (size_t r = 0; r < rules.size(); ++r) {
        if (!rules[r]->Matches(taggedQuery)) continue;
        attempt.matchedRule = static_cast<int>(r);
        candidates.push_back(MakeCandidate(*entry.key, wide, chain));
        break;  // the first matching rule ends this intent's rules
      }
    }
    ++combinationIndex;
  }
  return candidates;
}

std::vector<IntentResult> RegexParser::Process(const char* query, const IntentResult& tagged,
                                               int32_t& errorCode, QueryTrace* trace) const {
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
      return ProcessTraced(wide, tags, combinations, *trace);
    }

    // Each tag's accepting intents, looked up once per query.
    std::vector<const uint64_t*> accepting(tags.size(), nullptr);
    for (size_t i = 0; i < tags.size(); ++i) {
      auto it = acceptingIntents_.find(tags[i].name);
      if (it != acceptingIntents_.end()) accepting[i] = it->second.data();
    }
    std::vector<IntentResult> candidates;
    std::vector<uint64_t> fitting(intentWords_);
    std::vector<const Tag*> chain;
    WString taggedQuery;
    for (const Combination& combination : combinations) {
      bool any = true;
      for (uint32_t index : combination) {
        if (accepting[index] == nullptr) any = false;
      }
      if (!any) continue;  // some tag fits no intent at all
      std::copy(accepting[combination[0]], accepting[combination[0]] + intentWords_,
                fitting.begin());
      for (size_t k = 1; k < combination.size(); ++k) {
        const uint64_t* mask = accepting[combination[k]];
        for (size_t w = 0; w < intentWords_; ++w) fitting[w] &= mask[w];
      }
      bool built = false;  // the tagged query is made once, for the first intent that fits
      for (size_t w = 0; w < intentWords_; ++w) {
        for (uint64_t bits = fitting[w]; bits != 0; bits &= bits - 1) {
          const IntentRules& entry = intentRules_[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
          if (!built) {
            chain.clear();
            for (uint32_t index : combination) chain.push_back(&tags[index]);
            taggedQuery = BuildTaggedQuery(wide, chain);
            built = true;
          }
          if (entry.rules->AnyMatches(taggedQuery)) {
            candidates.push_back(MakeCandidate(*entry.key, wide, chain));
          }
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
