// How the parser finds a query's answer.
//
// The specified parser is a plain loop: for every combination of tags, in
// set order, every intent whose slots take all of its tags is tested, each
// of its rules in turn against the combination's tagged query, and every
// match is a candidate; the ranker then picks the candidate with the most
// coverage, then the fewest slots, then the first. That loop does work the
// answer never needs, so Parse runs a best-first search instead, which
// gives the same answer and fails the same queries.
//
// The best-first search (MatchBestFirst) tries the combinations in the
// ranker's order (BestFirst, by RanksBefore), so the first match is the
// ranker's choice and ends the search. What the plain loop would still do
// after it can change the outcome in one way only: a rule that does not
// compile, reached later, fails the whole query (unless an earlier rule of
// its intent matches first). So after the answer the search goes on
// asking exactly the intents that may still raise (MayRaise, learnt once
// per intent), and stops when none is left (SomeMayRaise). On the way,
// shortcuts leave out work whose result is known: intents whose rules are
// all literal are answered by one lookup of the tagged query; when only
// such intents fit, the tagged query's length and hash tell whether any
// literal rule can be it before it is written (NoLiteralCanBe); each
// intent's rules are asked as one question (IntentRuleSet).
//
// The budget is the query's bound on work (common/QueryBudget.h), and a
// query must be refused at the same point whichever way it is answered, or
// a hostile query would pass through the shortcuts and fail the plain
// loop. So every shortcut charges the budget as the plain loop would have
// for the work it left out: a combination looked at, a tagged query written
// and scanned, an intent asked (LoopCharge below). The plain loop itself
// (MatchEvery) serves the record form, Process, which wants every
// candidate; both parts share the per-combination step, TestCombination,
// and the one policy.
//
// The traced loop (MatchTraced, for explain) differs: it runs the plain
// loop without any shortcut, writes down every combination and every
// intent tried, and charges more per step, since what it keeps in the
// trace must be bounded by the budget too. Its answer is the same.
#include "parser/RegexParser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "common/Log.h"
#include "common/Utf8.h"
#include "parser/TaggedQuery.h"

namespace lumen {

namespace {

// What the plain loop's steps cost the budget: both the plain loop and the
// best-first search charge by these, the shortcuts included.
struct LoopCharge {
  // A combination looked at: the fit of each of its tags, and itself.
  static uint64_t Combination(size_t tags) { return tags + 1; }
  // A tagged query written and then scanned for the rules' stretches.
  static uint64_t TaggedQuery(size_t length) { return 2 * length; }
  // Intents asked (each a question of its rules).
  static uint64_t Intents(size_t count) { return count; }
};

}  // namespace

namespace {

// True when the rule sets can know the names as bits of a mask
// (NameTable::nameBits): no more than 63, each in wide text without '<' or
// '>', rules matched as they are spelled.
bool NamesHaveBits(const std::vector<std::optional<WString>>& wide,
                   regex::CaseMatching caseMatching) {
  bool plain = caseMatching == regex::CaseMatching::kExact && wide.size() < 64;
  for (const std::optional<WString>& name : wide) {
    plain = plain && name && name->find_first_of(U"<>") == WString::npos;
  }
  return plain;
}

// A name's bit among wide (all of them in wide text).
IntentRuleSet::NameBits BitOfName(const std::vector<std::optional<WString>>& wide) {
  return [&wide](WStringView name) -> uint64_t {
    for (size_t i = 0; i < wide.size(); ++i) {
      if (*wide[i] == name) return uint64_t{1} << i;
    }
    return IntentRuleSet::kAnyNames;  // no tag of this name: no text holds it
  };
}

}  // namespace

void RegexParser::Init(const IntentMap& intentMap, const MatchOptions& options,
                       const std::vector<std::string>* names) {
  // The intents without their rules (kept once, in the rule cache) and
  // templates (the template matcher's).
  intents_.clear();
  for (const auto& [key, source] : intentMap) {
    IntentConfig& kept = intents_.emplace_hint(intents_.end(), key, IntentConfig())->second;
    kept.name = source.name;
    kept.slots = source.slots;
    kept.blackList = source.blackList;
  }
  options_ = options;
  caseMatching_ =
      options.caseInsensitive ? regex::CaseMatching::kFolded : regex::CaseMatching::kExact;
  ruleCache_ = std::make_unique<RuleCache>(caseMatching_);
  intentRules_.clear();
  acceptingIntents_.clear();
  boundNames_ = NameTable();
  literalRules_.clear();
  literalLengths_.clear();
  stretches_ = std::make_unique<StretchSet>(caseMatching_);
  intentWords_ = (intents_.size() + 63) / 64;
  literalOnly_.assign(intentWords_, 0);
  // The tag names, when given, are bound as each intent's rules are read
  // (a names mask of each rule), so that nothing is kept for later.
  std::optional<NameTable> early;
  IntentRuleSet::NameBits bitOf;
  if (names != nullptr) {
    early = MakeNameTable(*names);
    if (NamesHaveBits(early->wide, caseMatching_)) {
      bitOf = BitOfName(early->wide);
    } else {
      bitOf = [](WStringView) -> uint64_t { return 0; };  // as if never bound
    }
  }
  // Every intent's rules first: a rule's summary keeps the stretches its
  // intents register only until the last of them has (RuleCache::Registered).
  std::vector<std::vector<const CachedRule*>> ruleLists;
  ruleLists.reserve(intentMap.size());
  for (const auto& [key, source] : intentMap) {
    std::vector<const CachedRule*>& rules = ruleLists.emplace_back();
    rules.reserve(source.regexRules.size());
    for (const WString& rule : source.regexRules) rules.push_back(ruleCache_->Get(rule));
  }
  intentRules_.reserve(intents_.size());
  for (const auto& [key, intent] : intents_) {
    const size_t index = intentRules_.size();
    std::vector<const CachedRule*>& rules = ruleLists[index];
    bool allLiteral = true;
    for (uint32_t r = 0; r < rules.size(); ++r) {
      allLiteral = allLiteral && rules[r]->literalText().has_value();
      if (!rules[r]->literalText()) continue;
      const size_t length = rules[r]->literalText()->size();
      if (literalLengths_.size() <= length) literalLengths_.resize(length + 1, false);
      literalLengths_[length] = true;
      LiteralRuleList& holders = literalRules_[WStringView(rules[r]->literalKey())];
      if (holders.empty() || holders.back().first != index) {
        holders.emplace_back(static_cast<uint32_t>(index), r);
      }
    }
    if (allLiteral) literalOnly_[index / 64] |= uint64_t{1} << (index % 64);
    for (const SlotConfig& slot : intent.slots) {
      std::vector<uint32_t>& ids = acceptingIntents_[slot.tag].ids;
      if (ids.empty() || ids.back() != index) ids.push_back(static_cast<uint32_t>(index));
    }
    auto set = std::make_unique<IntentRuleSet>(std::move(rules), *stretches_,
                                               names != nullptr ? &bitOf : nullptr);
    for (const CachedRule* rule : set->rules()) ruleCache_->Registered(rule);
    intentRules_.push_back(IntentRules{&key, &intent, std::move(set)});
  }
  std::vector<std::vector<const CachedRule*>>().swap(ruleLists);
  for (auto& [name, set] : acceptingIntents_) {
    if (set.ids.size() * 32 <= intentRules_.size()) {
      set.ids.shrink_to_fit();
      continue;
    }
    set.mask.assign(intentWords_, 0);
    for (uint32_t intent : set.ids) set.mask[intent / 64] |= uint64_t{1} << (intent % 64);
    std::vector<uint32_t>().swap(set.ids);
  }
  stretches_->Build();
  // Which intents hold a rule that does not compile is known from here on,
  // so that the index leaves out every other intent a query cannot match.
  compiledRules_ = ruleCache_->CheckAll();
  badRules_ = std::make_unique<std::atomic<uint8_t>[]>(intentRules_.size());
  compileAll_ = std::make_unique<std::atomic<uint64_t>[]>(intentWords_);
  for (size_t w = 0; w < intentWords_; ++w) compileAll_[w].store(literalOnly_[w]);
  for (uint32_t intent = 0; intent < intentRules_.size(); ++intent) (void)MayRaise(intent);
  IndexAcrossIntents();
  alwaysAsked_.resize(intentWords_);
  alwaysAskedIds_.clear();
  for (size_t w = 0; w < intentWords_; ++w) {
    alwaysAsked_[w] = unfiltered_[w] | ~compileAll_[w];
    for (uint64_t bits = alwaysAsked_[w]; bits != 0; bits &= bits - 1) {
      const size_t intent = w * 64 + static_cast<size_t>(std::countr_zero(bits));
      // A list only when it is short: no longer than a mask has words.
      if (intent < intentRules_.size() && alwaysAskedIds_.size() <= intentWords_) {
        alwaysAskedIds_.push_back(static_cast<uint32_t>(intent));
      }
    }
  }
  hashLiterals_ = caseMatching_ == regex::CaseMatching::kExact && !options_.trimPunctuation &&
                  !options_.collapseWhitespace;
  std::vector<uint64_t> hashes;
  if (hashLiterals_) {
    hashes.reserve(literalRules_.size());
    for (const auto& entry : literalRules_) hashes.push_back(PolynomialHash::Of(entry.first));
  }
  literalHashes_.Build(hashes);
  warmed_ = std::make_unique<std::atomic<bool>[]>(intentRules_.size());
  if (names != nullptr) {
    boundNames_ = MakeNameTable(*names);
    boundNames_.nameBits = NamesHaveBits(boundNames_.wide, caseMatching_);
  }
}

void RegexParser::IndexAcrossIntents() {
  // How many rules mention each stretch: the sentinels take rare ones.
  std::vector<uint32_t> frequency(stretches_->size(), 0);
  std::vector<uint32_t> mentioned;
  for (const IntentRules& entry : intentRules_) {
    entry.rules->ForEachRequired([&](const IntentRuleSet::RequiredStretches& required) {
      mentioned.clear();
      for (const auto& clauses : required) {
        for (const auto& clause : clauses)
          mentioned.insert(mentioned.end(), clause.begin(), clause.end());
      }
      std::sort(mentioned.begin(), mentioned.end());
      mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
      for (uint32_t id : mentioned) ++frequency[id];
    });
  }
  unfiltered_.assign(intentWords_, 0);
  std::vector<std::pair<uint32_t, uint32_t>> listed;  // (stretch id, intent)
  for (uint32_t intent = 0; intent < intentRules_.size(); ++intent) {
    bool unfiltered = false;
    intentRules_[intent].rules->ForEachRequired(
        [&](const IntentRuleSet::RequiredStretches& required) {
          if (unfiltered) return;
          if (required.empty()) {
            unfiltered = true;
            return;
          }
          for (const auto& clauses : required) {
            const std::vector<uint32_t>* best = nullptr;
            uint64_t bestCost = 0;
            for (const auto& clause : clauses) {
              uint64_t cost = 0;
              for (uint32_t id : clause) cost += frequency[id];
              if (best == nullptr || cost < bestCost) {
                best = &clause;
                bestCost = cost;
              }
            }
            if (best == nullptr || best->empty()) {
              unfiltered = true;  // this alternative may hold any text
              return;
            }
            for (uint32_t id : *best) listed.emplace_back(id, intent);
          }
        });
    if (unfiltered) unfiltered_[intent / 64] |= uint64_t{1} << (intent % 64);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  sentinelBegin_.assign(stretches_->size() + 1, 0);
  sentinelIntents_.clear();
  sentinelIntents_.reserve(listed.size());
  for (const auto& [id, intent] : listed) {
    ++sentinelBegin_[id + 1];
    sentinelIntents_.push_back(intent);
  }
  for (size_t id = 0; id < stretches_->size(); ++id) sentinelBegin_[id + 1] += sentinelBegin_[id];
}

void RegexParser::BindTagNames(const std::vector<std::string>& names) {
  const bool first = boundNames_.names == nullptr;
  boundNames_ = MakeNameTable(names);
  // The rule sets learn the names once, before their first question.
  if (!first || !NamesHaveBits(boundNames_.wide, caseMatching_)) return;
  boundNames_.nameBits = true;
  const IntentRuleSet::NameBits bitOf = BitOfName(boundNames_.wide);
  for (const IntentRules& entry : intentRules_) entry.rules->BindPlaceholderNames(bitOf);
}

RegexParser::NameTable RegexParser::MakeNameTable(const std::vector<std::string>& names) const {
  NameTable table;
  table.names = &names;
  table.accepting.reserve(names.size());
  table.wide.reserve(names.size());
  for (const std::string& name : names) {
    auto it = acceptingIntents_.find(name);
    table.accepting.push_back(it == acceptingIntents_.end() ? nullptr : &it->second);
    try {
      table.wide.emplace_back(Utf8ToWide(name));
      table.placeholders.push_back(PolynomialHash::Placeholder(*table.wide.back()));
    } catch (const std::range_error&) {
      // Fails the query whose tagged query first needs it, as the
      // conversion would there.
      table.wide.emplace_back(std::nullopt);
      table.placeholders.emplace_back();
    }
  }
  return table;
}

const WString* RegexParser::RuleText(const std::string& intentKey, size_t rule) const {
  const auto it = std::lower_bound(
      intentRules_.begin(), intentRules_.end(), intentKey,
      [](const IntentRules& entry, const std::string& key) { return *entry.key < key; });
  if (it == intentRules_.end() || *it->key != intentKey) return nullptr;
  const auto& rules = it->rules->rules();
  return rule < rules.size() ? &rules[rule]->pattern() : nullptr;
}

bool RegexParser::TagsFitSlots(const std::string& name, const IntentConfig& intent) {
  for (const SlotConfig& slot : intent.slots) {
    if (slot.tag == name) return true;
  }
  return false;
}

namespace {

void SortSpans(std::vector<TagSpan>& tags) {
  StableSort(tags.begin(), tags.end(), [](const TagSpan& a, const TagSpan& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.length < b.length;
  });
}

void Rank(const std::vector<TagSpan>& tags, const std::vector<uint32_t>& rank,
          std::vector<RankedTag>& ranked) {
  ranked.clear();
  ranked.reserve(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    ranked.push_back(RankedTag{tags[i].start, tags[i].length, rank[i]});
  }
}

// Working storage a query's ranking keeps per thread, trimmed after a
// hostile query.
struct RankScratch {
  std::vector<uint32_t> order;
  std::vector<uint32_t> rank;
  std::vector<RankedTag> ranked;
  void Trim() {
    constexpr size_t kKept = size_t{1} << 16;
    if (order.capacity() > kKept) std::vector<uint32_t>().swap(order);
    if (rank.capacity() > kKept) std::vector<uint32_t>().swap(rank);
    if (ranked.capacity() > kKept) std::vector<RankedTag>().swap(ranked);
  }
};

// Adds the combination of no tags (the option matchWithoutTags) after the
// others: it takes no part in the cap, and the others keep their indices.
void AppendEmptyCombination(CombinationList& combinations) {
  combinations.offsets.push_back(static_cast<uint32_t>(combinations.items.size()));
}

// A tag name in wide text, for a tagged query.
const WString& WideName(const std::vector<std::optional<WString>>& wide, uint32_t name) {
  if (!wide[name]) throw std::range_error("bad conversion");
  return *wide[name];
}

}  // namespace

// What leaving out the combinations no intent takes needs per query (the
// search's CombinationFit, the parser's questions and answers), kept per
// thread and trimmed after a hostile query.
struct RegexParser::FitScratch {
  CombinationFit fit;
  const RegexParser* parser = nullptr;
  const NameTable* names = nullptr;
  std::vector<uint32_t> distinct;                 // the query's names, by their bit
  std::vector<std::pair<uint64_t, bool>> learnt;  // names -> some intent takes them
  // What the left-out combinations are charged before each place of the
  // order (BestFirst; empty when none is).
  std::vector<uint64_t> leftAt;
  std::vector<uint64_t> leftKeys;  // the left-out ones' ranking keys

  static bool Takes(void* context, uint64_t set) {
    auto& self = *static_cast<FitScratch*>(context);
    for (const auto& [known, taken] : self.learnt) {
      if (known == set) return taken;
    }
    // Some intent in every name's set: the members of the one with fewest
    // ids (or of a mask) asked of the others.
    const AcceptingSet* fewest = nullptr;
    for (uint64_t bits = set; bits != 0; bits &= bits - 1) {
      const AcceptingSet* names =
          self.names->accepting[self.distinct[static_cast<size_t>(std::countr_zero(bits))]];
      if (fewest == nullptr ||
          (!names->mask.empty() ? size_t{UINT32_MAX} : names->ids.size()) <
              (!fewest->mask.empty() ? size_t{UINT32_MAX} : fewest->ids.size())) {
        fewest = names;
      }
    }
    auto inAll = [&](uint32_t intent) {
      for (uint64_t bits = set; bits != 0; bits &= bits - 1) {
        const AcceptingSet* names =
            self.names->accepting[self.distinct[static_cast<size_t>(std::countr_zero(bits))]];
        if (names != fewest && !names->Accepts(intent)) return false;
      }
      return true;
    };
    bool taken = false;
    if (fewest->mask.empty()) {
      for (size_t k = 0; k < fewest->ids.size() && !taken; ++k) taken = inAll(fewest->ids[k]);
    } else {
      for (size_t w = 0; w < fewest->mask.size() && !taken; ++w) {
        for (uint64_t bits = fewest->mask[w]; bits != 0 && !taken; bits &= bits - 1) {
          taken =
              inAll(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        }
      }
    }
    self.learnt.emplace_back(set, taken);
    return taken;
  }

  void Trim() {
    constexpr size_t kKept = size_t{1} << 16;
    auto trim = [](auto& v) {
      if (v.capacity() > kKept) std::remove_reference_t<decltype(v)>().swap(v);
    };
    trim(fit.known);
    trim(fit.intents);
    trim(fit.names);
    trim(fit.index);
    trim(fit.leftKnown);
    trim(learnt);
    trim(leftAt);
    trim(leftKeys);
  }
};

bool RegexParser::PrepareFit(const std::vector<TagSpan>& tags, const NameTable& names,
                             FitScratch& scratch) const {
  CombinationFit& fit = scratch.fit;
  fit.known.resize(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].name >= names.accepting.size()) return false;
    fit.known[i] = names.accepting[tags[i].name] != nullptr;
  }
  fit.oneWord = intentWords_ == 1;
  if (fit.oneWord) {
    fit.intents.resize(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      uint64_t word = 0;
      if (const AcceptingSet* set = names.accepting[tags[i].name]; set != nullptr)
        set->AddTo(&word);
      fit.intents[i] = word;
    }
    return true;
  }
  // The query's names, each a bit: past 64 of them nothing is left out.
  scratch.distinct.clear();
  fit.names.resize(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    const uint32_t name = tags[i].name;
    auto it = std::find(scratch.distinct.begin(), scratch.distinct.end(), name);
    if (it == scratch.distinct.end()) {
      if (scratch.distinct.size() == 64) return false;
      scratch.distinct.push_back(name);
      it = scratch.distinct.end() - 1;
    }
    fit.names[i] = uint64_t{1} << (it - scratch.distinct.begin());
  }
  scratch.parser = this;
  scratch.names = &names;
  scratch.learnt.clear();
  fit.takes = &FitScratch::Takes;
  fit.context = &scratch;
  return true;
}

void RegexParser::Combine(WStringView query, std::vector<TagSpan> tags, ParsedQuery& out,
                          QueryBudget& budget, bool* capped, std::vector<RankedTag>* ranked,
                          FitScratch** fit) const {
  budget.Charge(tags.size());
  SortSpans(tags);
  // (name, text) compared as the name's index, then the query's stretches:
  // nothing is copied, and a stretch compared with itself costs nothing.
  thread_local RankScratch scratch;
  struct Trim {
    RankScratch& s;
    ~Trim() { s.Trim(); }
  } trim{scratch};
  RankTagsInto(
      tags.size(),
      [&](uint32_t a, uint32_t b) -> int {
        const TagSpan& x = tags[a];
        const TagSpan& y = tags[b];
        if (x.name != y.name) return x.name < y.name ? -1 : 1;
        if (x.start == y.start && x.length == y.length) return 0;
        const WStringView tx = query.substr(x.start, static_cast<size_t>(x.length));
        const WStringView ty = query.substr(y.start, static_cast<size_t>(y.length));
        budget.Charge(std::min(tx.size(), ty.size()) + 1);
        const int c = tx.compare(ty);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      },
      scratch.order, scratch.rank);
  Rank(tags, scratch.rank, scratch.ranked);
  if (ranked != nullptr) *ranked = scratch.ranked;
  if (fit != nullptr && *fit != nullptr && !PrepareFit(tags, boundNames_, **fit)) *fit = nullptr;
  out.combinations = ListCombinations(scratch.ranked, maxCombinations_, capped, budget,
                                      fit != nullptr && *fit != nullptr ? &(*fit)->fit : nullptr);
  if (options_.matchWithoutTags) AppendEmptyCombination(out.combinations);
  out.tags = std::move(tags);
}

bool RegexParser::FitIntents(const ParsedQuery& parsed, size_t c, const NameTable& names,
                             std::vector<uint64_t>& fitting) const {
  const uint32_t* first = parsed.combinations.begin(c);
  const uint32_t* last = parsed.combinations.end(c);
  if (first == last) {
    // No tags: every intent fits.
    std::fill(fitting.begin(), fitting.begin() + static_cast<std::ptrdiff_t>(intentWords_),
              ~uint64_t{0});
    if (const size_t rest = intentRules_.size() % 64; rest != 0) {
      fitting[intentWords_ - 1] = (uint64_t{1} << rest) - 1;
    }
    return intentWords_ != 0;
  }
  // The smallest list of ids, when a tag's set is one.
  const AcceptingSet* fewest = nullptr;
  for (const uint32_t* it = first; it != last; ++it) {
    const AcceptingSet* set = names.accepting[parsed.tags[*it].name];
    if (set == nullptr) return false;  // a tag no intent takes
    if (set->mask.empty() && (fewest == nullptr || set->ids.size() < fewest->ids.size())) {
      fewest = set;
    }
  }
  if (fewest != nullptr) {
    // The intents of that list that every other tag's set holds.
    std::fill(fitting.begin(), fitting.begin() + static_cast<std::ptrdiff_t>(intentWords_), 0);
    for (uint32_t intent : fewest->ids) {
      bool all = true;
      for (const uint32_t* it = first; it != last && all; ++it) {
        const AcceptingSet* set = names.accepting[parsed.tags[*it].name];
        all = set == fewest || set->Accepts(intent);
      }
      if (all) fitting[intent / 64] |= uint64_t{1} << (intent % 64);
    }
    return true;
  }
  const std::vector<uint64_t>& firstMask = names.accepting[parsed.tags[*first].name]->mask;
  std::copy(firstMask.begin(), firstMask.end(), fitting.begin());
  for (const uint32_t* it = first + 1; it != last; ++it) {
    const std::vector<uint64_t>& mask = names.accepting[parsed.tags[*it].name]->mask;
    for (size_t w = 0; w < intentWords_; ++w) fitting[w] &= mask[w];
  }
  return true;
}

bool RegexParser::AcceptingSet::Accepts(uint32_t intent) const {
  if (!mask.empty()) return ((mask[intent / 64] >> (intent % 64)) & 1) != 0;
  return std::binary_search(ids.begin(), ids.end(), intent);
}

void RegexParser::AcceptingSet::AddTo(uint64_t* words) const {
  if (!mask.empty()) {
    for (size_t w = 0; w < mask.size(); ++w) words[w] |= mask[w];
    return;
  }
  for (uint32_t intent : ids) words[intent / 64] |= uint64_t{1} << (intent % 64);
}

const RegexParser::LiteralRuleList& RegexParser::LiteralHolders(WStringView taggedQuery) const {
  static const LiteralRuleList kNone;
  if (taggedQuery.size() >= literalLengths_.size() || !literalLengths_[taggedQuery.size()]) {
    return kNone;
  }
  thread_local WString key;
  const bool folded = caseMatching_ == regex::CaseMatching::kFolded;
  if (folded) regex::LiteralKeyInto(taggedQuery, key);
  auto hit = literalRules_.find(folded ? WStringView(key) : taggedQuery);
  return hit == literalRules_.end() ? kNone : hit->second;
}

namespace {

// The set bits of count 64-bit words. Built twice, chosen when the library
// loads: with the processor's popcnt instruction where it has one (without
// it, each word's count is a call into the compiler's runtime). Not under
// ThreadSanitizer: the choice is made by a resolver that runs while the
// library is relocated, before the sanitizer's runtime is ready, and crashes.
#if defined(__SANITIZE_THREAD__)
#define LUMEN_POPCNT_CLONES
#else
#define LUMEN_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
LUMEN_POPCNT_CLONES size_t CountBits(const uint64_t* words, size_t count) {
  size_t bits = 0;
  for (size_t w = 0; w < count; ++w) bits += static_cast<size_t>(__builtin_popcountll(words[w]));
  return bits;
}

// The set bits of a mask of 64-bit words at positions from to to, to left
// out.
size_t CountBitsIn(const uint64_t* words, size_t from, size_t to) {
  if (from >= to) return 0;
  const size_t first = from / 64;
  const size_t last = to / 64;
  const uint64_t low = ~uint64_t{0} << (from % 64);  // from's bit and above
  if (first == last) {
    return static_cast<size_t>(
        std::popcount(words[first] & low & ((uint64_t{1} << (to % 64)) - 1)));
  }
  size_t bits = static_cast<size_t>(std::popcount(words[first] & low));
  bits += CountBits(words + first + 1, last - first - 1);
  if (to % 64 != 0) {
    bits += static_cast<size_t>(std::popcount(words[last] & ((uint64_t{1} << (to % 64)) - 1)));
  }
  return bits;
}

// Calls visit(i) for every set bit i of a mask of 64-bit words, in order.
template <typename Visit>
void ForEachBit(const uint64_t* words, size_t count, Visit&& visit) {
  for (size_t w = 0; w < count; ++w) {
    for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      visit(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
    }
  }
}

}  // namespace

// One combination's tagged query, with what every intent tested on it
// shares: the literal rules whose text it is, and its required stretches.
struct RegexParser::TaggedCombination {
  explicit TaggedCombination(const StretchSet& stretches) : present(stretches, text) {}

  // The index of intent's first literal rule whose text is the tagged
  // query, IntentRuleSet::kNone for none. REQUIRES: intents in rising order.
  uint32_t FirstLiteral(uint32_t intent) {
    while (next < literals->size() && (*literals)[next].first < intent) ++next;
    if (next < literals->size() && (*literals)[next].first == intent)
      return (*literals)[next].second;
    return IntentRuleSet::kNone;
  }

  WString text;
  const LiteralRuleList* literals = nullptr;
  size_t next = 0;  // into literals
  StretchPresence present;
};

void RegexParser::TagCombination(WStringView query, const UntaggedText& untagged,
                                 const NameTable& names, const ParsedQuery& parsed, size_t c,
                                 QueryBudget& budget, TaggedCombination& tagged) const {
  auto wideName = [&](uint32_t index) -> const WString& {
    return WideName(names.wide, parsed.tags[index].name);
  };
  BuildTaggedQueryInto(query, parsed.combinations.begin(c), parsed.combinations.end(c), parsed.tags,
                       wideName, tagged.text, untagged);
  budget.Charge(LoopCharge::TaggedQuery(tagged.text.size()));
  tagged.literals = &LiteralHolders(tagged.text);
  tagged.next = 0;
  tagged.present.Reset(tagged.text);
}

UntaggedText RegexParser::Untagged(WStringView query, QueryBudget& budget) const {
  if (!options_.trimPunctuation && !options_.collapseWhitespace) return UntaggedText();
  budget.Charge(query.size());
  return UntaggedText(query, options_);
}

bool RegexParser::LiteralOnly(uint32_t intent) const {
  return ((literalOnly_[intent / 64] >> (intent % 64)) & 1) != 0;
}

void RegexParser::WarmIntentRules(uint32_t intent) const {
  // An intent of literal rules alone is answered by the literal table and
  // never asked: nothing to prepare.
  if (LiteralOnly(intent)) return;
  intentRules_[intent].rules->WarmRules();
  (void)MayRaise(intent);
}

void RegexParser::WarmIntent(uint32_t intent) const {
  if (!LiteralOnly(intent)) intentRules_[intent].rules->Warm();
  (void)MayRaise(intent);
  warmed_[intent].store(true, std::memory_order_release);
}

bool RegexParser::IntentWarmed(uint32_t intent) const {
  return warmed_[intent].load(std::memory_order_acquire);
}

bool RegexParser::MayRaise(uint32_t intent) const {
  std::atomic<uint8_t>& known = badRules_[intent];
  uint8_t state = known.load(std::memory_order_acquire);
  if (state == kRulesUnknown) {
    // The rules up to the first that does not compile, as the intent's own
    // question compiles them when a text first reaches it.
    state = kRulesCompile;
    for (const CachedRule* rule : intentRules_[intent].rules->rules()) {
      if (!rule->Compiles()) {
        state = kRulesHoldABadOne;
        break;
      }
    }
    known.store(state, std::memory_order_release);
    if (state == kRulesCompile) {
      compileAll_[intent / 64].fetch_or(uint64_t{1} << (intent % 64), std::memory_order_relaxed);
    }
  }
  return state == kRulesHoldABadOne;
}

std::vector<uint32_t> RegexParser::BestFirst(const ParsedQuery& parsed, const NameTable& names,
                                             QueryBudget& budget, FitScratch* scratch) {
  const CombinationFit* fit = scratch != nullptr ? &scratch->fit : nullptr;
  const CombinationList& combinations = parsed.combinations;
  struct Rank {
    CandidateScore score;
    uint32_t combination;
  };
  std::vector<Rank> ranks;
  ranks.reserve(combinations.size());
  // The combinations left out of the list are charged as listed ones.
  const size_t leftKnown = fit != nullptr ? fit->leftKnown.size() : 0;
  if (fit != nullptr) budget.Charge(fit->leftItems + fit->left);
  budget.Charge(combinations.items.size() + combinations.size());
  // The ranker's order (RanksBefore) as one number per combination when the
  // parts fit: coverage (falling), slots, combination, from the high bits
  // down; the combination without tags, which RanksBefore puts after every
  // other, is kept apart and goes last.
  constexpr int64_t kCoverage = int64_t{1} << 24;
  constexpr size_t kSlots = size_t{1} << 16;
  bool packed = combinations.size() + (fit != nullptr ? fit->left : 0) < (size_t{1} << 24);
  // The combination without tags ranks below every other: it goes last.
  std::optional<uint32_t> empty;
  for (size_t c = 0; c < combinations.size(); ++c) {
    if (combinations.length(c) == 0) {
      empty = static_cast<uint32_t>(c);
      continue;
    }
    int64_t coverage = 0;
    bool accepted = true;  // every tag fits some intent; otherwise no intent fits them all
    for (const uint32_t* it = combinations.begin(c); it != combinations.end(c); ++it) {
      coverage += parsed.tags[*it].length;
      accepted = accepted && names.accepting[parsed.tags[*it].name] != nullptr;
    }
    if (!accepted) continue;
    ranks.push_back(
        Rank{CandidateScore{coverage, combinations.length(c)}, static_cast<uint32_t>(c)});
    packed = packed && coverage >= 0 && coverage < kCoverage && combinations.length(c) < kSlots;
  }
  budget.Charge(2 * (ranks.size() + leftKnown));
  std::vector<uint32_t> order;
  order.reserve(ranks.size());
  // Each combination's index among all the search's, listed or not.
  auto index = [&](uint32_t c) { return fit != nullptr ? fit->index[c] : c; };
  if (packed) {
    thread_local std::vector<uint64_t> keys;
    keys.clear();
    for (const Rank& r : ranks) {
      keys.push_back(static_cast<uint64_t>(kCoverage - 1 - r.score.coverage) << 40 |
                     static_cast<uint64_t>(r.score.slotCount) << 24 | r.combination);
    }
    std::sort(keys.begin(), keys.end());
    constexpr uint64_t kIndex = (uint64_t{1} << 24) - 1;
    for (uint64_t key : keys) order.push_back(static_cast<uint32_t>(key & kIndex));
    if (leftKnown != 0) {
      // Where the left-out combinations fall in that order: each is charged
      // there, as a listed one that no intent fits would be.
      std::vector<uint64_t>& leftKeys = scratch->leftKeys;
      leftKeys.clear();
      bool fits = true;
      for (const CombinationFit::Left& l : fit->leftKnown) {
        fits = fits && l.coverage >= 0 && l.coverage < kCoverage && l.length < kSlots;
        leftKeys.push_back(static_cast<uint64_t>(kCoverage - 1 - l.coverage) << 40 |
                           static_cast<uint64_t>(l.length) << 24 | l.index);
      }
      if (fits) {
        // Charged before the first listed one ranked after it: a sum per
        // place.
        std::vector<uint64_t>& at = scratch->leftAt;
        at.assign(keys.size() + 1, 0);
        for (uint64_t key : leftKeys) {
          // The listed ones of the same coverage and slots before it by
          // index (the keys of listed ones hold the place in the list).
          const uint64_t rank = key >> 24;
          auto k = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), rank << 24) -
                                       keys.begin());
          while (k < keys.size() && keys[k] >> 24 == rank &&
                 index(keys[k] & kIndex) < (key & kIndex)) {
            ++k;
          }
          at[k] += LoopCharge::Combination(rank & (kSlots - 1));
        }
      } else {
        packed = false;
        order.clear();
      }
    }
    if (keys.capacity() > (size_t{1} << 16)) std::vector<uint64_t>().swap(keys);
    if (packed) {
      if (empty) order.push_back(*empty);
      return order;
    }
  }
  // The ranker's order, then first.
  auto before = [](const CandidateScore& a, uint32_t ia, const CandidateScore& b, uint32_t ib) {
    if (RanksBefore(a, b)) return true;
    if (RanksBefore(b, a)) return false;
    return ia < ib;
  };
  std::sort(ranks.begin(), ranks.end(), [&](const Rank& a, const Rank& b) {
    return before(a.score, index(a.combination), b.score, index(b.combination));
  });
  for (const Rank& r : ranks) order.push_back(r.combination);
  if (leftKnown != 0) {
    std::vector<CombinationFit::Left> sorted = fit->leftKnown;
    std::sort(sorted.begin(), sorted.end(),
              [&](const CombinationFit::Left& a, const CombinationFit::Left& b) {
                return before(CandidateScore{a.coverage, a.length}, a.index,
                              CandidateScore{b.coverage, b.length}, b.index);
              });
    size_t k = 0;
    scratch->leftAt.assign(ranks.size() + 1, 0);
    for (const CombinationFit::Left& l : sorted) {
      const CandidateScore score{l.coverage, l.length};
      while (k < ranks.size() &&
             before(ranks[k].score, index(ranks[k].combination), score, l.index)) {
        ++k;
      }
      scratch->leftAt[k] += LoopCharge::Combination(l.length);
    }
  }
  if (empty) order.push_back(*empty);
  return order;
}

// What the search carries from one combination to the next (words: the
// words of an intent mask; nameBits: the names' NameTable::nameBits). Not
// copied: its pointers point into its own storage, the calling thread's
// (one search at a time runs on a thread), which keeps its size between
// queries: no allocation and no clearing per query. Every mask is written
// before it is read; reached is cleared when first needed.
struct RegexParser::MatchState {
  MatchState(const StretchSet& stretches, size_t words, UntaggedText text, bool namesHaveBits)
      : tagged(stretches),
        fitting(Storage(5 * words)),
        literal(fitting.data() + words),
        tested(fitting.data() + 2 * words),
        reached(fitting.data() + 3 * words),
        reachable(fitting.data() + 4 * words),
        untagged(text),
        nameBits(namesHaveBits ? kUnknown : kNotKnown) {}
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;

  ~MatchState() {
    // A thread keeps up to half a megabyte of masks (some 700,000 intents).
    constexpr size_t kKept = size_t{1} << 16;
    if (fitting.size() > kKept) std::vector<uint64_t>().swap(fitting);
  }

  static std::vector<uint64_t>& Storage(size_t size) {
    thread_local std::vector<uint64_t> storage;
    if (storage.size() < size) storage.resize(size);
    return storage;
  }

  TaggedCombination tagged;
  // Masks of intents, one storage: the intents that fit the combination
  // (FitIntents writes the first words), of those the ones with literal
  // rules alone when they are tested, the intents asked in turn, and the
  // intents some tag of the query fits; and the intents the index across
  // intents leaves to be asked of one tagged query.
  std::vector<uint64_t>& fitting;
  uint64_t* literal;
  uint64_t* tested;
  uint64_t* reached;
  uint64_t* reachable;
  UntaggedText untagged;
  // How many of the literal intents before intent `answer` were tested
  // without a match.
  size_t LiteralTestsBefore(uint32_t answer) const {
    size_t count = 0;
    for (size_t w = 0; w <= answer / 64; ++w) {
      uint64_t bits = literal[w] & ~tested[w];
      if (w == answer / 64) bits &= (uint64_t{1} << (answer % 64)) - 1;
      if (bits != 0) count += static_cast<size_t>(std::popcount(bits));
    }
    return count;
  }

  PolynomialHash hash;  // the query's stretches, when the literal rules are hashed
  bool hashed = false;  // hash is the query's
  // Whether the combinations' names masks are known: the names have bits
  // and the query holds no '<' or '>' (looked at when first needed).
  enum : uint8_t { kUnknown, kKnown, kNotKnown } nameBits = kUnknown;
  bool stopAtAnswer = false;
  bool answered = false;
  // Whether reached holds the intents some tag of the query fits
  // (SomeMayRaise, once asked).
  bool reachedKnown = false;
};

bool RegexParser::NoLiteralCanBe(WStringView query, const NameTable& names,
                                 const ParsedQuery& parsed, size_t c, const PolynomialHash& hash,
                                 size_t& length) const {
  uint64_t h = 0;
  size_t n = 0;
  size_t p = 0;
  for (const uint32_t* it = parsed.combinations.begin(c); it != parsed.combinations.end(c); ++it) {
    const TagSpan& tag = parsed.tags[*it];
    const size_t start = tag.start;
    if (tag.length < 0 || start < p || start + static_cast<size_t>(tag.length) > query.size() ||
        !names.wide[tag.name]) {
      return false;
    }
    h = PolynomialHash::Append(h, hash.Span(p, start), hash.Power(start - p));
    const PolynomialHash::Piece& placeholder = names.placeholders[tag.name];
    h = PolynomialHash::Append(h, placeholder.hash, placeholder.power);
    n += start - p + placeholder.length;
    p = start + static_cast<size_t>(tag.length);
  }
  h = PolynomialHash::Append(h, hash.Span(p, query.size()), hash.Power(query.size() - p));
  length = n + query.size() - p;
  if (length < literalLengths_.size() && literalLengths_[length] && literalHashes_.Contains(h)) {
    return false;
  }
  return true;
}

uint64_t RegexParser::MayRaiseOf(size_t word, uint64_t intents) const {
  for (uint64_t bits = intents; bits != 0; bits &= bits - 1) {
    const int bit = std::countr_zero(bits);
    if (!MayRaise(static_cast<uint32_t>(word * 64 + static_cast<size_t>(bit)))) {
      intents &= ~(uint64_t{1} << bit);
    }
  }
  return intents;
}

void RegexParser::TestCombination(WStringView query, const NameTable& names, ParsedQuery& out,
                                  size_t c, QueryBudget& budget, MatchState& state) const {
  // Before the answer every fitting intent is tested; after it, only those
  // that may raise (an intent of literal rules never does).
  uint64_t anyOther = 0;
  uint64_t anyLiteral = 0;
  for (size_t w = 0; w < intentWords_; ++w) {
    const uint64_t fitting = state.fitting[w];
    uint64_t other = fitting & ~literalOnly_[w];
    if (state.answered && other != 0) {
      other = MayRaiseOf(w, other & ~compileAll_[w].load(std::memory_order_relaxed));
    }
    state.tested[w] = other;
    state.literal[w] = state.answered ? 0 : fitting & literalOnly_[w];
    anyOther |= other;
    anyLiteral |= state.literal[w];
  }
  if (anyOther == 0 && anyLiteral == 0) return;
  const bool others = anyOther != 0;
  size_t literalTests = 0;  // the literal intents tested without a match
  if (anyLiteral != 0) literalTests = CountBits(state.literal, intentWords_);
  size_t length = 0;
  if (!others && hashLiterals_ && !state.hashed) {
    state.hash.Reset(query);
    state.hashed = true;
  }
  if (!others && hashLiterals_ && NoLiteralCanBe(query, names, out, c, state.hash, length)) {
    // Charged as writing and scanning the tagged query, and testing each
    // literal intent on it without a match, would be.
    budget.Charge(LoopCharge::TaggedQuery(length));
    budget.Charge(LoopCharge::Intents(literalTests));
    return;
  }
  TaggedCombination& tagged = state.tagged;
  TagCombination(query, state.untagged, names, out, c, budget, tagged);
  // The literal intents that hold the tagged query are asked in turn with
  // the others; the rest are tested without a match.
  for (const auto& [intent, rule] : *tagged.literals) {
    const uint64_t bit = uint64_t{1} << (intent % 64);
    if ((state.literal[intent / 64] & bit) != 0) {
      state.tested[intent / 64] |= bit;
      --literalTests;
    }
  }
  uint32_t answer = UINT32_MAX;  // the intent that answered in this combination
  const uint64_t combination = others ? CombinationNames(query, out, c, state) : 0;
  auto ask = [&](uint32_t intent) {
    // Once the answer is known, only an intent with a rule that does not
    // compile may still change the outcome: the full loop would reach it
    // and fail the query, unless an earlier rule of it matches.
    const bool literalOnly = ((literalOnly_[intent / 64] >> (intent % 64)) & 1) != 0;
    if (state.answered && (literalOnly || !MayRaise(intent))) return;
    budget.Charge(LoopCharge::Intents(1));
    const uint32_t firstLiteral = tagged.FirstLiteral(intent);
    if (!literalOnly) {
      const bool matches = intentRules_[intent].rules->AnyMatches(tagged.text, firstLiteral,
                                                                  tagged.present, combination);
      // Asked, its rules are compiled up to the first bad one: learnt, so
      // the index leaves it out of later questions it cannot answer.
      (void)MayRaise(intent);
      if (!matches) return;
    }
    if (state.answered) return;
    out.candidates.push_back(ParsedCandidate{intent, static_cast<uint32_t>(c)});
    // Best first: the first match is the one the ranker would choose.
    state.answered = state.stopAtAnswer;
    answer = intent;
  };
  if (!others) {
    ForEachBit(state.tested, intentWords_, ask);
  } else {
    // Only the intents the index leaves can answer yes or raise; the others
    // are charged as asked without a match, in their place, until the
    // answer (after which the loop charges only intents that may raise,
    // which the index always leaves).
    (void)tagged.present.Get();
    if (AskListed(tagged, state, budget, ask))
      return ChargeLiteralTests(state, answer, literalTests, budget);
    uint64_t* reachable = state.reachable;
    std::copy(alwaysAsked_.begin(), alwaysAsked_.end(), reachable);
    for (const auto& [intent, rule] : *tagged.literals) {
      reachable[intent / 64] |= uint64_t{1} << (intent % 64);
    }
    (void)tagged.present.Get();
    for (uint32_t id : tagged.present.ids()) {
      for (uint32_t k = sentinelBegin_[id]; k < sentinelBegin_[id + 1]; ++k) {
        const uint32_t intent = sentinelIntents_[k];
        reachable[intent / 64] |= uint64_t{1} << (intent % 64);
      }
    }
    // The intents left out since the last one asked are charged just
    // before the next is asked (or at the end): the same steps at the same
    // points as charging each in its place. Words with no intent to ask
    // are counted a run at a time.
    size_t skipped = 0;
    size_t run = 0;  // the first word of the run of words with none to ask
    for (size_t w = 0; w < intentWords_; ++w) {
      const uint64_t all = state.tested[w];
      const uint64_t asked = all & reachable[w];
      if (asked == 0) continue;
      if (!state.answered) skipped += CountBits(state.tested + run, w - run);
      uint64_t passed = 0;  // the bits up to the last intent asked
      for (uint64_t bits = asked; bits != 0; bits &= bits - 1) {
        const int b = std::countr_zero(bits);
        const uint64_t below = (uint64_t{1} << b) - 1;
        if (!state.answered) {
          skipped += static_cast<size_t>(std::popcount(all & ~asked & below & ~passed));
          if (skipped != 0) budget.Charge(LoopCharge::Intents(skipped));
        }
        skipped = 0;
        passed = below | (uint64_t{1} << b);
        ask(static_cast<uint32_t>(w * 64 + static_cast<size_t>(b)));
      }
      if (!state.answered) skipped += static_cast<size_t>(std::popcount(all & ~asked & ~passed));
      run = w + 1;
    }
    if (!state.answered) {
      skipped += CountBits(state.tested + run, intentWords_ - run);
      if (skipped != 0) budget.Charge(LoopCharge::Intents(skipped));
    }
  }
  ChargeLiteralTests(state, answer, literalTests, budget);
}

void RegexParser::ChargeLiteralTests(const MatchState& state, uint32_t answer, size_t literalTests,
                                     QueryBudget& budget) {
  // The literal intents that were tested without a match are charged; once
  // the answer is found, only those the plain loop would have tested before
  // reaching it.
  if (state.answered && answer != UINT32_MAX) literalTests = state.LiteralTestsBefore(answer);
  budget.Charge(LoopCharge::Intents(literalTests));
}

template <typename Ask>
bool RegexParser::AskListed(const TaggedCombination& tagged, MatchState& state, QueryBudget& budget,
                            Ask& ask) const {
  // The intents the index leaves, as a rising list, when they are few
  // against the words of a mask; else the caller walks the masks.
  if (alwaysAskedIds_.size() > intentWords_) return false;
  thread_local std::vector<uint32_t> listed;
  listed.assign(alwaysAskedIds_.begin(), alwaysAskedIds_.end());
  for (const auto& [intent, rule] : *tagged.literals) listed.push_back(intent);
  for (uint32_t id : tagged.present.ids()) {
    if (listed.size() > 2 * intentWords_) break;
    listed.insert(listed.end(), sentinelIntents_.begin() + sentinelBegin_[id],
                  sentinelIntents_.begin() + sentinelBegin_[id + 1]);
  }
  if (listed.size() > 2 * intentWords_) {
    if (listed.capacity() > (size_t{1} << 16)) std::vector<uint32_t>().swap(listed);
    return false;
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  // As the walk over the masks: the intents left out since the last one
  // asked are charged just before the next is asked, and at the end.
  const uint64_t* tested = state.tested;
  size_t from = 0;  // the first intent not yet asked or counted
  for (uint32_t intent : listed) {
    if (((tested[intent / 64] >> (intent % 64)) & 1) == 0) continue;
    if (!state.answered) {
      const size_t skipped = CountBitsIn(tested, from, intent);
      if (skipped != 0) budget.Charge(LoopCharge::Intents(skipped));
    }
    from = intent + size_t{1};
    ask(intent);
  }
  if (!state.answered) {
    const size_t skipped = CountBitsIn(tested, from, intentRules_.size());
    if (skipped != 0) budget.Charge(LoopCharge::Intents(skipped));
  }
  return true;
}

uint64_t RegexParser::CombinationNames(WStringView query, const ParsedQuery& parsed, size_t c,
                                       MatchState& state) {
  if (state.nameBits == MatchState::kUnknown) {
    state.nameBits = query.find_first_of(U"<>") == WStringView::npos ? MatchState::kKnown
                                                                     : MatchState::kNotKnown;
  }
  if (state.nameBits != MatchState::kKnown) return IntentRuleSet::kAnyNames;
  uint64_t names = 0;
  for (const uint32_t* it = parsed.combinations.begin(c); it != parsed.combinations.end(c); ++it) {
    names |= uint64_t{1} << parsed.tags[*it].name;
  }
  return names;
}

void RegexParser::MatchEvery(WStringView query, const NameTable& names, ParsedQuery& out,
                             QueryBudget& budget) const {
  MatchState state(*stretches_, intentWords_, Untagged(query, budget), names.nameBits);
  struct Trim {
    PolynomialHash& hash;
    ~Trim() { hash.Trim(); }
  } trim{state.hash};
  for (size_t c = 0; c < out.combinations.size(); ++c) {
    budget.Charge(LoopCharge::Combination(out.combinations.length(c)));
    if (!FitIntents(out, c, names, state.fitting)) continue;
    TestCombination(query, names, out, c, budget, state);
  }
}

void RegexParser::MatchBestFirst(WStringView query, const NameTable& names, ParsedQuery& out,
                                 QueryBudget& budget, FitScratch* fit) const {
  MatchState state(*stretches_, intentWords_, Untagged(query, budget), names.nameBits);
  state.stopAtAnswer = true;
  struct Trim {
    PolynomialHash& hash;
    ~Trim() { hash.Trim(); }
  } trim{state.hash};
  // The combinations the list leaves out, by the place in the order they
  // would take: each is charged there, as one that no intent fits.
  if (fit != nullptr) fit->leftAt.clear();
  const std::vector<uint32_t> order = BestFirst(out, names, budget, fit);
  // What the combinations left out of the list are charged before each
  // place of the order, as the ones no intent fits would be there.
  const uint64_t* leftAt = fit != nullptr && !fit->leftAt.empty() ? fit->leftAt.data() : nullptr;
  for (size_t k = 0; k < order.size(); ++k) {
    const uint32_t c = order[k];
    if (leftAt != nullptr && leftAt[k] != 0) budget.Charge(leftAt[k]);
    if (state.answered && !SomeMayRaise(out, names, state)) {
      // No later combination can change the outcome: the rest are charged
      // as the plain loop would look at them.
      uint64_t steps = 0;
      for (size_t j = k; j < order.size(); ++j) {
        steps += LoopCharge::Combination(out.combinations.length(order[j]));
        if (leftAt != nullptr && j > k) steps += leftAt[j];
      }
      // The left-out ones ranked after every listed one with tags.
      if (leftAt != nullptr && fit->leftAt.size() > order.size()) steps += leftAt[order.size()];
      budget.Charge(steps);
      return;
    }
    budget.Charge(LoopCharge::Combination(out.combinations.length(c)));
    if (!FitIntents(out, c, names, state.fitting)) continue;
    TestCombination(query, names, out, c, budget, state);
  }
  if (leftAt != nullptr && fit->leftAt.size() > order.size()) budget.Charge(leftAt[order.size()]);
}

bool RegexParser::SomeMayRaise(const ParsedQuery& parsed, const NameTable& names,
                               MatchState& state) const {
  // The intents a tag of the query fits are the query's, whatever the
  // combination: gathered once, at the first question after the answer.
  uint64_t* reached = state.reached;
  if (!state.reachedKnown) {
    state.reachedKnown = true;
    std::fill(reached, reached + intentWords_, 0);
    // The combination without tags reaches every intent.
    if (options_.matchWithoutTags) {
      for (size_t w = 0; w < intentWords_; ++w) reached[w] = ~uint64_t{0};
    }
    for (const TagSpan& tag : parsed.tags) {
      if (const AcceptingSet* set = names.accepting[tag.name]) set->AddTo(reached);
    }
  }
  for (size_t w = 0; w < intentWords_; ++w) {
    if ((reached[w] & ~compileAll_[w].load(std::memory_order_relaxed)) != 0) return true;
  }
  return false;
}

void RegexParser::MatchTraced(WStringView query, const NameTable& names, ParsedQuery& out,
                              QueryBudget& budget, QueryTrace& trace) const {
  const std::vector<TagSpan>& tags = out.tags;
  const CombinationList& combinations = out.combinations;
  auto wideName = [&](uint32_t index) -> const WString& {
    return WideName(names.wide, tags[index].name);
  };
  trace.taggedQueries.assign(combinations.size(), WString());
  WString taggedQuery;
  const UntaggedText untagged = Untagged(query, budget);
  for (size_t c = 0; c < combinations.size(); ++c) {
    const uint32_t* first = combinations.begin(c);
    const uint32_t* last = combinations.end(c);
    bool built = false;  // the tagged query is made once, for the first intent that fits
    for (uint32_t index = 0; index < intentRules_.size(); ++index) {
      const IntentRules& entry = intentRules_[index];
      budget.Charge(combinations.length(c) + 1);
      bool fits = true;
      for (const uint32_t* it = first; it != last && fits; ++it) {
        fits = TagsFitSlots((*names.names)[tags[*it].name], *entry.intent);
      }
      if (!fits) continue;
      if (!built) {
        BuildTaggedQueryInto(query, first, last, tags, wideName, taggedQuery, untagged);
        // Kept in the trace as well: what is kept costs more, so that the
        // budget bounds the trace's memory too.
        budget.Charge(4 * taggedQuery.size());
        trace.taggedQueries[c] = taggedQuery;
        built = true;
      }
      budget.Charge(16);
      QueryTrace::Attempt& attempt = trace.attempts.emplace_back();
      attempt.combination = static_cast<uint32_t>(c);
      attempt.intent = index;
      attempt.matchedRule = FirstMatchTraced(entry, index, taggedQuery, budget, trace);
      if (attempt.matchedRule >= 0) {
        out.candidates.push_back(ParsedCandidate{index, static_cast<uint32_t>(c)});
      }
    }
  }
}

int32_t RegexParser::FirstMatchTraced(const IntentRules& entry, uint32_t intent,
                                      const WString& taggedQuery, QueryBudget& budget,
                                      QueryTrace& trace) {
  const auto& rules = entry.rules->rules();
  trace.failedIntent = static_cast<int32_t>(intent);
  for (size_t r = 0; r < rules.size(); ++r) {
    trace.failedRule = static_cast<int32_t>(r);
    budget.Charge(1);
    // The first matching rule ends this intent's rules.
    if (rules[r]->Matches(taggedQuery)) {
      trace.failedIntent = trace.failedRule = -1;
      return static_cast<int32_t>(r);
    }
  }
  trace.failedIntent = trace.failedRule = -1;
  return -1;
}

void RegexParser::MarkFitPastCap(const ParsedQuery& out, const std::vector<RankedTag>& ranked,
                                 QueryTrace& trace) const {
  std::vector<uint32_t> tried(intentRules_.size(), 0);
  for (const QueryTrace::Attempt& a : trace.attempts) {
    if (out.combinations.length(a.combination) != 0) ++tried[a.intent];  // not the tagless one
  }
  trace.fitPastCap.assign(intentRules_.size(), false);
  // Not the query's work: its answer is known, and the search is bounded by
  // what was tried.
  QueryBudget own;
  std::vector<RankedTag> taken;
  for (uint32_t intent = 0; intent < intentRules_.size(); ++intent) {
    taken.clear();
    for (size_t i = 0; i < out.tags.size(); ++i) {
      const AcceptingSet* set = boundNames_.accepting[out.tags[i].name];
      if (set != nullptr && set->Accepts(intent)) taken.push_back(ranked[i]);
    }
    if (taken.empty()) continue;
    // The chains of these tags form a subset of the query's set, in the
    // same order and with the same duplicates merged: more of them than
    // were tried means the cap kept one out.
    const CombinationList chains = ListCombinations(taken, tried[intent] + 1, nullptr, own);
    trace.fitPastCap[intent] = chains.size() > tried[intent];
  }
}

std::optional<ParsedQuery> RegexParser::Parse(WStringView query, std::vector<TagSpan> tags,
                                              QueryBudget& budget, int32_t& errorCode,
                                              QueryTrace* trace, bool every) const {
  try {
    if (boundNames_.names == nullptr) throw std::logic_error("no tag names bound to the parser");
    ParsedQuery out;
    bool capped = false;
    if (trace == nullptr) {
      if (every) {
        Combine(query, std::move(tags), out, budget, &capped);
        MatchEvery(query, boundNames_, out, budget);
        return out;
      }
      // Best first, the combinations no intent takes are left out of the
      // list (and charged as listed).
      thread_local FitScratch fit;
      struct Trim {
        FitScratch& s;
        ~Trim() { s.Trim(); }
      } trim{fit};
      FitScratch* fitted = leaveOutUntaken_ ? &fit : nullptr;
      Combine(query, std::move(tags), out, budget, &capped, nullptr, &fitted);
      MatchBestFirst(query, boundNames_, out, budget, fitted);
      return out;
    }
    std::vector<RankedTag> ranked;
    Combine(query, std::move(tags), out, budget, &capped, &ranked);
    trace->sortedTags = out.tags;
    trace->combinationItems = out.combinations.items;
    trace->combinationOffsets = out.combinations.offsets;
    trace->combinationsCapped = capped;
    trace->intents.clear();
    for (const IntentRules& entry : intentRules_) trace->intents.push_back(*entry.key);
    MatchTraced(query, boundNames_, out, budget, *trace);
    for (const ParsedCandidate& c : out.candidates) {
      trace->candidates.push_back(QueryTrace::Candidate{c.intent, c.combination});
    }
    if (capped) MarkFitPastCap(out, ranked, *trace);
    return out;
  } catch (const std::exception& e) {
    if (trace != nullptr) trace->failure = e.what();
    LogErrorLine("regex parser process exception!");
    errorCode = -2;
    return std::nullopt;
  }
}

std::vector<IntentResult> RegexParser::Process(const char* query, const IntentResult& tagged,
                                               int32_t& errorCode) const {
  try {
    const WString wide = Utf8ToWide(query);
    std::vector<Tag> tags = tagged.slots;
    SortTags(tags);
    std::vector<std::string> names;
    for (const Tag& t : tags) names.push_back(t.name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    ParsedQuery out;
    out.tags.reserve(tags.size());
    for (const Tag& t : tags) {
      const auto name = std::lower_bound(names.begin(), names.end(), t.name) - names.begin();
      out.tags.push_back(TagSpan{static_cast<uint32_t>(name), t.start, t.length});
    }
    // Ranked by each record's own name and text.
    QueryBudget budget;
    out.combinations = ListTagCombinations(tags, maxCombinations_, nullptr, &budget);
    if (options_.matchWithoutTags) AppendEmptyCombination(out.combinations);
    MatchEvery(wide, MakeNameTable(names), out, budget);
    std::vector<IntentResult> candidates;
    candidates.reserve(out.candidates.size());
    for (const ParsedCandidate& c : out.candidates) {
      IntentResult& candidate = candidates.emplace_back();
      candidate.intent = intentKey(c.intent);
      candidate.query = wide;
      for (const uint32_t* it = out.combinations.begin(c.combination);
           it != out.combinations.end(c.combination); ++it) {
        candidate.slots.push_back(tags[*it]);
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
