#include "parser/RegexParser.h"

#include <exception>
#include <optional>

#include "common/Log.h"
#include "common/Utf8.h"
#include "parser/TaggedQuery.h"

namespace lumen {

void RegexParser::Init(const IntentMap& intentMap) {
  intents_ = intentMap;
  ruleCache_ = std::make_unique<RuleCache>();
  intentRules_.clear();
  acceptingIntents_.clear();
  literalRules_.clear();
  literalLengths_.clear();
  stretches_ = std::make_unique<StretchSet>();
  intentWords_ = (intents_.size() + 63) / 64;
  for (const auto& [key, intent] : intents_) {
    std::vector<const CachedRule*> rules;
    rules.reserve(intent.regexRules.size());
    for (const WString& rule : intent.regexRules) rules.push_back(ruleCache_->Get(rule));
    const size_t index = intentRules_.size();
    for (uint32_t r = 0; r < rules.size(); ++r) {
      if (!rules[r]->literalText()) continue;
      const size_t length = rules[r]->literalText()->size();
      if (literalLengths_.size() <= length) literalLengths_.resize(length + 1, false);
      literalLengths_[length] = true;
      LiteralRuleList& holders = literalRules_[*rules[r]->literalText()];
      if (holders.empty() || holders.back().first != index) {
        holders.emplace_back(static_cast<uint32_t>(index), r);
      }
    }
    for (const SlotConfig& slot : intent.slots) {
      auto& mask = acceptingIntents_[slot.tag];
      mask.resize(intentWords_, 0);
      mask[index / 64] |= uint64_t{1} << (index % 64);
    }
    intentRules_.push_back(
        IntentRules{&key, &intent, std::make_unique<IntentRuleSet>(std::move(rules), *stretches_)});
  }
  stretches_->Build();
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
                           const std::vector<Tag>& tags, const uint32_t* first,
                           const uint32_t* last) {
  IntentResult candidate;
  candidate.intent = intent;
  candidate.query = wide;
  candidate.slots.reserve(static_cast<size_t>(last - first));
  for (const uint32_t* it = first; it != last; ++it) candidate.slots.push_back(tags[*it]);
  return candidate;
}

}  // namespace

std::vector<IntentResult> RegexParser::ProcessTraced(const WString& wide,
                                                     const std::vector<Tag>& tags,
                                                     const CombinationList& combinations,
                                                     QueryTrace& trace) const {
  std::vector<IntentResult> candidates;
  std::vector<const Tag*> chain;
  WString taggedQuery;
  for (size_t combinationIndex = 0; combinationIndex < combinations.size(); ++combinationIndex) {
    const Combination combination(combinations.begin(combinationIndex),
                                  combinations.end(combinationIndex));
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
        candidates.push_back(MakeCandidate(*entry.key, wide, tags, combination.data(),
                                           combination.data() + combination.size()));
        break;  // the first matching rule ends this intent's rules
      }
    }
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
    const CombinationList combinations = ListTagCombinations(tags, maxCombinations_, &capped);
    if (trace != nullptr) {
      trace->combinationsCapped = capped;
      for (size_t c = 0; c < combinations.size(); ++c) {
        auto& spelled = trace->combinations.emplace_back();
        for (const uint32_t* it = combinations.begin(c); it != combinations.end(c); ++it) {
          spelled.push_back(tags[*it]);
        }
      }
      return ProcessTraced(wide, tags, combinations, *trace);
    }

    // Each tag's accepting intents, looked up once per query.
    std::vector<const uint64_t*> accepting(tags.size(), nullptr);
    for (size_t i = 0; i < tags.size(); ++i) {
      auto it = acceptingIntents_.find(tags[i].name);
      if (it != acceptingIntents_.end()) accepting[i] = it->second.data();
    }
    // Tag names in wide text, converted when a tagged query first needs
    // them (a name that is not UTF-8 fails there, as it would anyway).
    std::vector<std::optional<WString>> wideNames(tags.size());
    auto wideName = [&](uint32_t index) -> const WString& {
      if (!wideNames[index]) wideNames[index] = Utf8ToWide(tags[index].name);
      return *wideNames[index];
    };
    std::vector<IntentResult> candidates;
    std::vector<uint64_t> fitting(intentWords_);
    WString taggedQuery;
    StretchPresence present(*stretches_, taggedQuery);
    static const LiteralRuleList kNoLiterals;
    for (size_t c = 0; c < combinations.size(); ++c) {
      const uint32_t* first = combinations.begin(c);
      const uint32_t* last = combinations.end(c);
      bool any = true;
      for (const uint32_t* it = first; it != last; ++it) {
        if (accepting[*it] == nullptr) any = false;
      }
      if (!any) continue;  // some tag fits no intent at all
      std::copy(accepting[*first], accepting[*first] + intentWords_, fitting.begin());
      for (const uint32_t* it = first + 1; it != last; ++it) {
        const uint64_t* mask = accepting[*it];
        for (size_t w = 0; w < intentWords_; ++w) fitting[w] &= mask[w];
      }
      bool built = false;  // the tagged query is made once, for the first intent that fits
      const LiteralRuleList* literals = &kNoLiterals;
      size_t nextLiteral = 0;
      for (size_t w = 0; w < intentWords_; ++w) {
        for (uint64_t bits = fitting[w]; bits != 0; bits &= bits - 1) {
          const auto index = static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
          if (!built) {
            BuildTaggedQueryInto(wide, first, last, tags, wideName, taggedQuery);
            built = true;
            if (taggedQuery.size() < literalLengths_.size() && literalLengths_[taggedQuery.size()]) {
              auto hit = literalRules_.find(WStringView(taggedQuery));
              if (hit != literalRules_.end()) literals = &hit->second;
            }
            present.Reset(taggedQuery);
          }
          // The holders are in intent order, as the fitting intents are.
          while (nextLiteral < literals->size() && (*literals)[nextLiteral].first < index) {
            ++nextLiteral;
          }
          uint32_t firstLiteral = IntentRuleSet::kNone;
          if (nextLiteral < literals->size() && (*literals)[nextLiteral].first == index) {
            firstLiteral = (*literals)[nextLiteral].second;
          }
          const IntentRules& entry = intentRules_[index];
          if (entry.rules->AnyMatches(taggedQuery, firstLiteral, present)) {
            candidates.push_back(MakeCandidate(*entry.key, wide, tags, first, last));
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
