// The second stage of a query: tries chains of non-overlapping tags against
// every intent whose slots accept them, and returns one candidate per
// matching (combination, intent) pair.
//
// Immutable after Init; Process may run on several threads at once.
#ifndef LUMEN_PARSER_REGEX_PARSER_H_
#define LUMEN_PARSER_REGEX_PARSER_H_

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "common/IntentResult.h"
#include "common/QueryTrace.h"
#include "config/NluConfig.h"
#include "parser/IntentRuleSet.h"
#include "parser/RuleCache.h"
#include "parser/StretchSet.h"
#include "parser/TagCombinations.h"

namespace lumen {

class RegexParser {
 public:
  explicit RegexParser(uint32_t maxCombinations = 128) : maxCombinations_(maxCombinations) {}
  RegexParser(const RegexParser&) = delete;
  RegexParser& operator=(const RegexParser&) = delete;

  // Replaces the intent table with a copy of intentMap. Compiles nothing.
  void Init(const IntentMap& intentMap);

  // Candidates for a zero-terminated UTF-8 query and the tagger's findings,
  // in combination-then-intent order. On failure (a bad rule reached, a tag
  // outside the query, a regex limit, memory) prints "regex parser process
  // exception!", sets errorCode to -2 and returns no candidates.
  // With trace, also records the combinations and every intent tried.
  std::vector<IntentResult> Process(const char* query, const IntentResult& tagged,
                                    int32_t& errorCode, QueryTrace* trace = nullptr) const;

  uint32_t maxCombinations() const { return maxCombinations_; }
  const IntentMap& intents() const { return intents_; }

 private:
  // One intent with its rules resolved to cache entries, in key order.
  struct IntentRules {
    const std::string* key;
    const IntentConfig* intent;
    std::unique_ptr<IntentRuleSet> rules;
  };

  static bool TagsFitSlots(const std::vector<Tag>& tags, const Combination& combination,
                           const IntentConfig& intent);

  // The plain loop: every intent of every combination, every rule in turn,
  // each step written to the trace.
  std::vector<IntentResult> ProcessTraced(const WString& wide, const std::vector<Tag>& tags,
                                          const CombinationList& combinations,
                                          QueryTrace& trace) const;

  // (intent index, index of its first literal rule with this text), by intent.
  using LiteralRuleList = std::vector<std::pair<uint32_t, uint32_t>>;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(WStringView text) const { return std::hash<WStringView>()(text); }
  };

  IntentMap intents_;
  uint32_t maxCombinations_;
  std::unique_ptr<RuleCache> ruleCache_ = std::make_unique<RuleCache>();
  std::vector<IntentRules> intentRules_;
  // Tag name -> the intents with a slot for it, one bit per intent in key
  // order, intentWords_ 64-bit words. An intent fits a combination when its
  // bit is set for every tag of it, so the fitting intents of a combination
  // are the AND of its tags' masks.
  std::unordered_map<std::string, std::vector<uint64_t>> acceptingIntents_;
  size_t intentWords_ = 0;
  // Literal rule text -> the intents holding it: one lookup per tagged query
  // serves every intent that fits.
  std::unordered_map<WString, LiteralRuleList, TextHash, std::equal_to<>> literalRules_;
  // The lengths of those texts, by length: a tagged query of another length
  // needs no hashing.
  std::vector<bool> literalLengths_;
  // The literal stretches the intents' other rules require: found once per
  // tagged query for all intents.
  std::unique_ptr<StretchSet> stretches_ = std::make_unique<StretchSet>();
};

}  // namespace lumen

#endif  // LUMEN_PARSER_REGEX_PARSER_H_
