// The second stage of a query: tries chains of non-overlapping tags against
// every intent whose slots accept them, and returns one candidate per
// matching (combination, intent) pair.
//
// Immutable after Init; Process may run on several threads at once.
#ifndef LUMEN_PARSER_REGEX_PARSER_H_
#define LUMEN_PARSER_REGEX_PARSER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/IntentResult.h"
#include "common/ParsedQuery.h"
#include "common/QueryBudget.h"
#include "common/QueryTrace.h"
#include "config/NluConfig.h"
#include "parser/IntentRuleSet.h"
#include "parser/RuleCache.h"
#include "parser/StretchSet.h"
#include "parser/TagCombinations.h"
#include "parser/TaggedQuery.h"
#include "parser/TaggedQueryHash.h"

namespace lumen {

class RegexParser {
 public:
  explicit RegexParser(uint32_t maxCombinations = 128) : maxCombinations_(maxCombinations) {}
  RegexParser(const RegexParser&) = delete;
  RegexParser& operator=(const RegexParser&) = delete;

  // Replaces the intent table with a copy of intentMap. Learns which rules
  // compile (CachedRule::Check) and keeps no compiled form.
  // With options.caseInsensitive the rules match regardless of case;
  // trimPunctuation and collapseWhitespace change how the text outside the
  // tags is written into a tagged query (UntaggedText).
  // With names, also binds them as BindTagNames(*names) would (names must
  // outlive the parser), while the rules are read: cheaper than binding
  // them after.
  void Init(const IntentMap& intentMap, const MatchOptions& options = MatchOptions(),
            const std::vector<std::string>* names = nullptr);

  // Prepares the lookups for the tag names a tagger gives (its sorted name
  // table, which must outlive the parser), for Parse. Call after Init
  // (unless Init had the names); Parse without it fails the query.
  void BindTagNames(const std::vector<std::string>& names);

  // The candidates for a query and its tags (named by the bound names),
  // charging budget. On failure (a bad rule reached, a tag outside the
  // query, a regex limit, the budget spent, memory) prints "regex parser
  // process exception!", sets errorCode to -2 and returns nothing. With
  // trace, runs the plain loop and records every combination and every
  // intent tried. With every (and no trace), runs the plain loop without
  // tracing, so that out holds every candidate, not only the ranker's
  // choice (for the alternatives of a query).
  std::optional<ParsedQuery> Parse(WStringView query, std::vector<TagSpan> tags,
                                   QueryBudget& budget, int32_t& errorCode,
                                   QueryTrace* trace = nullptr, bool every = false) const;

  // The record form: the same for a zero-terminated UTF-8 query and tag
  // records (any names, each tag's own text), with a budget of its own;
  // each candidate a record holding the query and copies of its tags. The
  // pipeline calls Parse; this form serves the parser's own tests
  // (tests/parser/RegexParserTest.cpp), which build tags by hand.
  std::vector<IntentResult> Process(const char* query, const IntentResult& tagged,
                                    int32_t& errorCode) const;

  // Compiles the rules of one intent (by index, key order) as a query
  // reaching them would, without raising or printing anything: for a
  // background thread that prepares the engine. WarmIntentRules leaves out
  // the joined rules (IntentRuleSet::WarmRules), WarmIntent does all.
  void WarmIntentRules(uint32_t intent) const;
  void WarmIntent(uint32_t intent) const;
  // True once WarmIntent(intent) has run.
  bool IntentWarmed(uint32_t intent) const;
  uint32_t intentCount() const { return static_cast<uint32_t>(intentRules_.size()); }
  // The distinct rules that are not literal: the ones that compile.
  size_t compiledRuleCount() const { return compiledRules_; }

  uint32_t maxCombinations() const { return maxCombinations_; }
  // Whether Parse's best-first search leaves the combinations no intent
  // takes out of its list (on by default; they are charged as listed ones,
  // so answers, errors and steps are the same either way). Off, for tests
  // that compare the two. Only before the first Parse.
  void LeaveOutUntaken(bool on) { leaveOutUntaken_ = on; }
  // The intents with their names and slots; their rules are not kept here
  // (RuleText), nor their templates (the engine's template matcher).
  const IntentMap& intents() const { return intents_; }
  // The text of an intent's rule (by key, and index in its list); null for
  // an intent or rule that does not exist.
  const WString* RuleText(const std::string& intentKey, size_t rule) const;
  // The intent keys, in key order: a ParsedCandidate's intent indexes this.
  const std::string& intentKey(uint32_t intent) const { return *intentRules_[intent].key; }

 private:
  // One intent with its rules resolved to cache entries, in key order.
  struct IntentRules {
    const std::string* key;
    const IntentConfig* intent;
    std::unique_ptr<IntentRuleSet> rules;
  };
  // The intents with a slot for one tag name, in the smaller of two forms:
  // their indices, rising (ids), or one bit per intent in key order
  // (mask, intentWords_ 64-bit words) once that takes less room, when more
  // than one intent in 32 takes the name. Either is linear in the
  // configuration: the mask of a name costs at most 32 bits per intent
  // that takes it.
  struct AcceptingSet {
    std::vector<uint32_t> ids;   // empty when the mask holds them
    std::vector<uint64_t> mask;  // empty when ids holds them
    bool Accepts(uint32_t intent) const;
    // Sets the bits of these intents in words.
    void AddTo(uint64_t* words) const;
  };
  // For each tag name, by its index: the intents with a slot for it (null
  // for none), the name in wide text (none when it is not UTF-8)
  // and, for a name in wide text, the hash of its placeholder
  // (PolynomialHash).
  struct NameTable {
    const std::vector<std::string>* names = nullptr;
    std::vector<const AcceptingSet*> accepting;
    std::vector<std::optional<WString>> wide;
    std::vector<PolynomialHash::Piece> placeholders;
    // Each name's bit in a mask of names (IntentRuleSet::AnyMatches), when
    // the rule sets know them: the bound names, no more than 63 of them,
    // none holding '<' or '>', rules matched as they are spelled.
    bool nameBits = false;
  };
  NameTable MakeNameTable(const std::vector<std::string>& names) const;

  static bool TagsFitSlots(const std::string& name, const IntentConfig& intent);

  // The intents holding one literal rule text, in rising order of intent:
  // each as (intent index, index of its first rule with that text).
  using LiteralRuleList = std::vector<std::pair<uint32_t, uint32_t>>;
  struct TaggedCombination;
  struct MatchState;
  struct FitScratch;

  // The two ways of finding the candidates of the sorted tags into out
  // (RegexParser.cpp's opening comment tells the whole story). Per
  // combination both take the intents that fit it (FitIntents), its tagged
  // query with the literal rules and stretches it holds (TagCombination),
  // then each fitting intent's rules as one question (IntentRuleSet), and
  // both charge budget as the plain loop would, shortcuts included.
  //
  // MatchEvery is the plain loop: every combination in set order, every
  // candidate.
  //
  // MatchBestFirst tries the combinations in the ranker's order
  // (BestFirst) and the first match ends the search, out holding that one
  // candidate: the ranker's choice among all of them. The pairs the plain
  // loop would test after it can still decide the outcome only through a
  // rule that does not compile (the plain loop fails the query there unless
  // an earlier rule of the intent matches), so exactly the intents holding
  // one are still asked (MayRaise).
  //
  // In both, an intent whose rules are all literal matches exactly when the
  // literal table holds the tagged query for it: such intents are not asked
  // one by one. When only such intents are to be tested against a
  // combination, the length and hash (PolynomialHash) of its tagged query
  // tell first whether any literal rule can be it, so that most such tagged
  // queries are never written.
  void MatchEvery(WStringView query, const NameTable& names, ParsedQuery& out,
                  QueryBudget& budget) const;
  // With fit, out's list leaves out the combinations no intent takes
  // (CombinationFit), each charged in its place.
  void MatchBestFirst(WStringView query, const NameTable& names, ParsedQuery& out,
                      QueryBudget& budget, FitScratch* fit = nullptr) const;
  // The intents among `intents` that may raise (MayRaise), where `intents`
  // is word `word` of an intent mask (bit i stands for intent 64 * word + i).
  uint64_t MayRaiseOf(size_t word, uint64_t intents) const;
  // Asks the intents that fit combination c in turn, as MatchEvery and
  // MatchBestFirst describe; after the answer, only those that may raise.
  void TestCombination(WStringView query, const NameTable& names, ParsedQuery& out, size_t c,
                       QueryBudget& budget, MatchState& state) const;
  // The names of combination c's tags as a mask (NameTable::nameBits): the
  // only placeholders its tagged query holds, when the query itself holds
  // no '<' or '>'. IntentRuleSet::kAnyNames when not known.
  static uint64_t CombinationNames(WStringView query, const ParsedQuery& parsed, size_t c,
                                   MatchState& state);
  // After the answer: true when some intent a tag of the query fits may
  // still hold a bad rule, so later combinations may still be asked.
  bool SomeMayRaise(const ParsedQuery& parsed, const NameTable& names, MatchState& state) const;
  // True when no literal rule can be combination c's tagged query, learnt
  // without writing it; its length then in length. False also when a tag
  // lies outside the query or a name is not UTF-8: writing the tagged query
  // then fails as it should.
  bool NoLiteralCanBe(WStringView query, const NameTable& names, const ParsedQuery& parsed,
                      size_t c, const PolynomialHash& hash, size_t& length) const;
  // The combinations in the ranker's order, leaving out those with a tag
  // that no intent takes.
  // With fit, also what the combinations the list left out are charged
  // before each place of that order, into fit's leftAt.
  static std::vector<uint32_t> BestFirst(const ParsedQuery& parsed, const NameTable& names,
                                         QueryBudget& budget, FitScratch* fit = nullptr);
  // True when the intent's rules are all literal.
  bool LiteralOnly(uint32_t intent) const;
  // True when one of intent's rules does not compile (learnt once, by
  // compiling its rules up to the first bad one, as its question would).
  bool MayRaise(uint32_t intent) const;
  // The intents whose slots take every tag of combination c, as a mask in
  // fitting; false when some tag fits no intent at all.
  bool FitIntents(const ParsedQuery& parsed, size_t c, const NameTable& names,
                  std::vector<uint64_t>& fitting) const;
  void TagCombination(WStringView query, const UntaggedText& untagged, const NameTable& names,
                      const ParsedQuery& parsed, size_t c, QueryBudget& budget,
                      TaggedCombination& tagged) const;
  // The intents holding a literal rule whose text is taggedQuery.
  const LiteralRuleList& LiteralHolders(WStringView taggedQuery) const;
  // The plain loop without shortcuts: every intent of every combination,
  // every rule in turn, each step written to the trace.
  void MatchTraced(WStringView query, const NameTable& names, ParsedQuery& out, QueryBudget& budget,
                   QueryTrace& trace) const;
  // One intent's rules on a tagged query, in turn, until one matches: the
  // index of that rule, -1 for none. Notes in trace which rule raised.
  static int32_t FirstMatchTraced(const IntentRules& entry, uint32_t intent,
                                  const WString& taggedQuery, QueryBudget& budget,
                                  QueryTrace& trace);
  // trace.fitPastCap after a capped search: per intent, the chains of the
  // tags its slots take (ranked as in the search), beyond those it tried.
  void MarkFitPastCap(const ParsedQuery& out, const std::vector<RankedTag>& ranked,
                      QueryTrace& trace) const;
  // How the query's text outside the tags is written, by the options (a
  // pass over the query, charged, when one is on).
  UntaggedText Untagged(WStringView query, QueryBudget& budget) const;
  // Sorts the tags and lists their combinations into out; ranked, when
  // given, receives the sorted tags with their ranks.
  // With fit (pointing at the thread's CombinationFit), the list leaves
  // out the combinations no intent takes; *fit is set to null when it
  // cannot (more than 64 names in the query).
  void Combine(WStringView query, std::vector<TagSpan> tags, ParsedQuery& out, QueryBudget& budget,
               bool* capped, std::vector<RankedTag>* ranked = nullptr,
               FitScratch** fit = nullptr) const;
  // The fit for the sorted tags; false when it cannot be had (more than
  // 64 names in the query and more than 64 intents).
  bool PrepareFit(const std::vector<TagSpan>& tags, const NameTable& names,
                  FitScratch& scratch) const;

  IntentMap intents_;
  MatchOptions options_;
  uint32_t maxCombinations_;
  bool leaveOutUntaken_ = true;
  std::unique_ptr<RuleCache> ruleCache_ = std::make_unique<RuleCache>();
  size_t compiledRules_ = 0;
  std::vector<IntentRules> intentRules_;
  // Tag name -> the intents with a slot for it. An intent fits a
  // combination when every tag of it names one of its slots, so the
  // fitting intents of a combination are the intersection of its tags'
  // sets (FitIntents).
  std::unordered_map<std::string, AcceptingSet> acceptingIntents_;
  size_t intentWords_ = 0;
  NameTable boundNames_;
  // Per intent, in key order: whether its rules all compile (MayRaise).
  enum : uint8_t { kRulesUnknown, kRulesCompile, kRulesHoldABadOne };
  std::unique_ptr<std::atomic<uint8_t>[]> badRules_;
  // The same as a mask: the intents known to hold no bad rule (the literal
  // ones from the start), one bit per intent, so that the intents still
  // to be asked after the answer are a few word operations.
  std::unique_ptr<std::atomic<uint64_t>[]> compileAll_;
  std::unique_ptr<std::atomic<bool>[]> warmed_;
  // For each literal rule text (keyed by CachedRule::literalKey), the
  // intents holding it: one lookup per tagged query serves every intent
  // that fits.
  // Keyed by the text as its rules keep it (the rule cache outlives it).
  std::unordered_map<WStringView, LiteralRuleList, WideTextHash, std::equal_to<>> literalRules_;
  regex::CaseMatching caseMatching_ = regex::CaseMatching::kExact;
  // The lengths of those texts, by length: a tagged query of another length
  // needs no hashing.
  std::vector<bool> literalLengths_;
  // Their hashes (PolynomialHash::Of), when the tagged query is the query with
  // placeholders and nothing else (no option changes the text outside the
  // tags, no case folding): NoLiteralCanBe reads them.
  HashSet64 literalHashes_;
  bool hashLiterals_ = false;
  // The intents whose rules are all literal, one bit per intent.
  std::vector<uint64_t> literalOnly_;
  // The index across intents. An intent that fits a tagged query can match
  // it only when a literal rule of it is the tagged query, a rule of it has
  // no required stretch (unfiltered_), a rule's sentinel stretch occurs in
  // the tagged query, or it may hold a rule that does not compile (it is
  // not yet known to compile, compileAll_). The sentinel of a rule holds
  // one clause of each alternative of its required stretches, the rarest
  // across all rules; the intents listed under stretch id s are
  // sentinelIntents_[sentinelBegin_[s] .. sentinelBegin_[s + 1]), rising.
  // Every other fitting intent answers no without being asked.
  void IndexAcrossIntents();
  std::vector<uint32_t> sentinelBegin_;
  std::vector<uint32_t> sentinelIntents_;
  std::vector<uint64_t> unfiltered_;
  // The intents every tagged query asks, as the index leaves them in: the
  // unfiltered ones and those with a rule that does not compile (known
  // from the build, CachedRule::Check).
  std::vector<uint64_t> alwaysAsked_;
  // The same as a rising list, when it has at most intentWords_ of them
  // (more: the list is cut short and not used).
  std::vector<uint32_t> alwaysAskedIds_;
  // Asks the intents the index leaves of a tagged query from a rising
  // list of them, charging the others as TestCombination's walk over the
  // masks does; false, doing nothing, when they are too many for a list.
  template <typename Ask>
  bool AskListed(const TaggedCombination& tagged, MatchState& state, QueryBudget& budget,
                 Ask& ask) const;
  static void ChargeLiteralTests(const MatchState& state, uint32_t answer, size_t literalTests,
                                 QueryBudget& budget);
  // The literal stretches the intents' other rules require: found once per
  // tagged query for all intents.
  std::unique_ptr<StretchSet> stretches_ = std::make_unique<StretchSet>();
};

}  // namespace lumen

#endif  // LUMEN_PARSER_REGEX_PARSER_H_
