#include "parser/IntentRuleSet.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>

namespace lumen {

namespace {

// The locks rule sets prepare and join their rules under, shared: a lock
// per set would cost more than most sets that no text reaches.
constexpr size_t kPrepareLocks = 64;

std::mutex& PrepareLock(const void* set) {
  static std::mutex locks[kPrepareLocks];
  return locks[(reinterpret_cast<uintptr_t>(set) / alignof(std::max_align_t)) % kPrepareLocks];
}

// Bounds on one joined pattern: PCRE2 refuses compiled patterns past its
// link size, and a smaller pattern JIT-compiles faster.
constexpr size_t kMaxGroupRules = 64;
constexpr size_t kMaxGroupText = 16 * 1024;
// Up to this many rules left by the stretch filter run one by one; more run
// as the joined patterns of their selection. A joined pattern tries every
// member of the selection, not only those the filter left, so it pays only
// when many are left (on ha_en, 16 instead of 6 takes 40 % off the slowest
// queries' instructions).
constexpr size_t kMaxSeparateRules = 16;
// Stretches shorter than this are in nearly every text: no use as a filter.
constexpr size_t kMinStretch = 2;

// The names of the placeholders "<name>" that stretch spells whole.
std::vector<WString> PlaceholdersIn(const WString& stretch) {
  std::vector<WString> names;
  size_t open = WString::npos;
  for (size_t i = 0; i < stretch.size(); ++i) {
    if (stretch[i] == U'<') {
      open = i;
    } else if (stretch[i] == U'>' && open != WString::npos) {
      names.push_back(stretch.substr(open + 1, i - open - 1));
      open = WString::npos;
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The names every stretch of a clause spells.
std::vector<WString> CommonPlaceholders(const regex::StretchClause& clause) {
  std::vector<WString> common;
  for (size_t s = 0; s < clause.size(); ++s) {
    std::vector<WString> names = PlaceholdersIn(clause[s]);
    if (s == 0) {
      common = std::move(names);
      continue;
    }
    std::vector<WString> both;
    std::set_intersection(common.begin(), common.end(), names.begin(), names.end(),
                          std::back_inserter(both));
    common = std::move(both);
  }
  return common;
}

// True when every text that holds some alternative of the rule's required
// stretches, as Register lists them, holds each stretch CachedRule::Matches
// searches for (RequiredLiterals): each alternative has a one-stretch clause
// long enough to be listed that contains it.
bool FilterHoldsLiterals(const regex::RuleSummary& summary) {
  for (const WString& literal : RequiredLiterals(summary)) {
    for (const regex::StretchConjunction& clauses : summary.required) {
      const bool held =
          std::any_of(clauses.begin(), clauses.end(), [&](const regex::StretchClause& clause) {
            return clause.size() == 1 && clause.front().size() >= kMinStretch &&
                   clause.front().find(literal) != WString::npos;
          });
      if (!held) return false;
    }
  }
  return true;
}

std::optional<regex::CompiledRegex> Join(const std::vector<const CachedRule*>& members) {
  if (members.size() < 2) return std::nullopt;
  WString text;
  for (const CachedRule* rule : members) {
    if (!text.empty()) text += U'|';
    text += U"(?:";
    text += rule->pcre2Pattern();
    text += U')';
  }
  try {
    return regex::CompiledRegex::CompilePcre2(text, /*fullMatch=*/true);
  } catch (const regex::RegexError&) {
    return std::nullopt;  // the members still work one by one
  }
}

}  // namespace

IntentRuleSet::IntentRuleSet(std::vector<const CachedRule*> rules, regex::CaseMatching caseMatching)
    : rules_(std::move(rules)),
      ownStretches_(std::make_unique<StretchSet>(caseMatching)),
      stretches_(ownStretches_.get()) {
  Register(*ownStretches_, nullptr);
  ownStretches_->Build();
}

IntentRuleSet::IntentRuleSet(std::vector<const CachedRule*> rules, StretchSet& stretches,
                             const NameBits* bitOf)
    : rules_(std::move(rules)), stretches_(&stretches) {
  Register(stretches, bitOf);
}

void IntentRuleSet::Register(StretchSet& stretches, const NameBits* bitOf) {
  namesBound_ = bitOf != nullptr;
  required_.resize(rules_.size());
  if (!namesBound_) placeholderNames_.resize(rules_.size());
  names_.assign(rules_.size(), 0);
  literalsHeld_.assign(rules_.size(), false);
  for (uint32_t i = 0; i < rules_.size(); ++i) {
    const CachedRule& rule = *rules_[i];
    if (rule.literalText()) {
      folded_ = rule.folded();
      literalIndex_.emplace_back(WStringView(rule.literalKey()), i);
      continue;
    }
    // Read from the rule's parse alone; used only once the rule compiles.
    if (!rule.summary()) continue;
    literalsHeld_[i] = FilterHoldsLiterals(*rule.summary());
    RequiredIds& required = required_[i];
    std::vector<std::vector<NameClause>> names;
    for (const regex::StretchConjunction& clauses : rule.summary()->required) {
      auto& alternative = names.emplace_back();
      for (const regex::StretchClause& clause : clauses) {
        alternative.push_back(CommonPlaceholders(clause));
      }
    }
    if (namesBound_) {
      names_[i] = NamesOf(names, *bitOf);
    } else {
      placeholderNames_[i] = std::move(names);
    }
    for (const regex::StretchConjunction& clauses : rule.summary()->required) {
      // The summary lists the most selective clause first: the one most
      // texts lack, so most checks stop there.
      IdConjunction& ids = required.emplace_back();
      for (const regex::StretchClause& clause : clauses) {
        if (regex::ShortestStretch(clause) < kMinStretch) continue;
        IdClause& clauseIds = ids.emplace_back();
        for (const WString& stretch : clause) clauseIds.push_back(stretches.Add(stretch));
      }
      if (ids.empty()) {
        // This alternative may hold any text: the rule has no filter.
        required.clear();
        break;
      }
    }
  }
  // By key, then rule: the first of equal keys is the first rule.
  std::sort(literalIndex_.begin(), literalIndex_.end());
  literalIndex_.shrink_to_fit();
}

std::vector<IntentRuleSet::Group> IntentRuleSet::JoinInGroups(
    const std::vector<uint32_t>& members) const {
  std::vector<Group> groups;
  Group group;
  size_t groupText = 0;
  auto close = [&] {
    if (group.members.empty()) return;
    group.joined = Join(group.members);
    groups.push_back(std::move(group));
    group = Group();
    groupText = 0;
  };
  for (uint32_t m : members) {
    const CachedRule* rule = state_->goodRules[m].rule;
    const size_t size = rule->pcre2Pattern().size();
    if (group.members.size() == kMaxGroupRules || groupText + size > kMaxGroupText) close();
    group.members.push_back(rule);
    groupText += size;
  }
  close();
  return groups;
}

void IntentRuleSet::Prepare() const {
  // Compiling the rules (or waiting for the thread that does) is not the
  // query's work.
  const regex::SearchTimePause pause;
  std::lock_guard<std::mutex> lock(PrepareLock(this));
  if (prepared_.load(std::memory_order_relaxed)) return;
  state_ = std::make_unique<Prepared>();
  LearnWhichRulesCompile();
  IndexByFirstCharacter();
  GuardSelections(StretchFrequency());
  prepared_.store(true, std::memory_order_release);
}

// The good rules, in list order up to the first bad one.
void IntentRuleSet::LearnWhichRulesCompile() const {
  for (uint32_t i = 0; i < rules_.size(); ++i) {
    const CachedRule* rule = rules_[i];
    if (rule->literalText()) continue;
    if (!rule->Compiles()) {
      state_->firstBad = i;
      break;
    }
    state_->goodRules.push_back(
        GoodRule{rule, std::move(required_[i]), names_[i], literalsHeld_[i]});
  }
  // What construction read per rule now lives in state_->goodRules.
  required_ = {};
  literalsHeld_ = {};
  placeholderNames_ = {};
  names_ = {};
}

// The selections: the good rules by the first characters they admit, for
// any other first character, and for the empty text, each in rule order.
void IntentRuleSet::IndexByFirstCharacter() const {
  for (const GoodRule& good : state_->goodRules) {
    const regex::RuleSummary& summary = *good.rule->summary();
    if (!summary.anyFirst) {
      state_->keys.insert(state_->keys.end(), summary.firstChars.begin(), summary.firstChars.end());
    }
  }
  std::sort(state_->keys.begin(), state_->keys.end());
  state_->keys.erase(std::unique(state_->keys.begin(), state_->keys.end()), state_->keys.end());
  for (size_t k = 0; k < state_->keys.size(); ++k)
    state_->byChar.push_back(std::make_unique<Selection>());
  for (uint32_t m = 0; m < state_->goodRules.size(); ++m) {
    const regex::RuleSummary& summary = *state_->goodRules[m].rule->summary();
    if (summary.nullable) state_->emptyText.members.push_back(m);
    if (summary.anyFirst) {
      state_->otherChar.members.push_back(m);
      for (auto& selection : state_->byChar) selection->members.push_back(m);
    } else {
      for (WChar c : summary.firstChars) {
        const auto k =
            std::lower_bound(state_->keys.begin(), state_->keys.end(), c) - state_->keys.begin();
        state_->byChar[static_cast<size_t>(k)]->members.push_back(m);
      }
    }
  }
}

// How many good rules mention each stretch: the sentinels prefer rare ones.
std::vector<uint32_t> IntentRuleSet::StretchFrequency() const {
  std::vector<uint32_t> frequency(stretches_->size(), 0);
  std::vector<uint32_t> mentioned;
  for (const GoodRule& good : state_->goodRules) {
    mentioned.clear();
    for (const IdConjunction& clauses : good.required) {
      for (const IdClause& clause : clauses) {
        mentioned.insert(mentioned.end(), clause.begin(), clause.end());
      }
    }
    std::sort(mentioned.begin(), mentioned.end());
    mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
    for (uint32_t id : mentioned) ++frequency[id];
  }
  return frequency;
}

void IntentRuleSet::GuardSelections(const std::vector<uint32_t>& frequency) const {
  std::vector<IdClause> sentinels;
  sentinels.reserve(state_->goodRules.size());
  for (const GoodRule& good : state_->goodRules) sentinels.push_back(good.Sentinel(frequency));
  Guard(state_->emptyText, sentinels);
  Guard(state_->otherChar, sentinels);
  for (auto& selection : state_->byChar) Guard(*selection, sentinels);
}

const IntentRuleSet::Selection& IntentRuleSet::Select(WStringView text) const {
  if (text.empty()) return state_->emptyText;
  auto it = std::lower_bound(state_->keys.begin(), state_->keys.end(), text.front());
  if (it == state_->keys.end() || *it != text.front()) return state_->otherChar;
  return *state_->byChar[static_cast<size_t>(it - state_->keys.begin())];
}

const std::vector<IntentRuleSet::Group>& IntentRuleSet::Groups(const Selection& selection) const {
  if (!selection.joined.load(std::memory_order_acquire)) {
    const regex::SearchTimePause pause;
    std::lock_guard<std::mutex> lock(PrepareLock(this));
    if (!selection.joined.load(std::memory_order_relaxed)) {
      selection.groups = JoinInGroups(selection.members);
      selection.joined.store(true, std::memory_order_release);
    }
  }
  return selection.groups;
}

bool IntentRuleSet::GoodRule::Holds(const std::vector<uint64_t>& present) const {
  if (required.empty()) return true;
  for (const IdConjunction& clauses : required) {
    bool all = true;
    for (const IdClause& clause : clauses) {
      bool any = false;
      for (uint32_t id : clause) any = any || ((present[id / 64] >> (id % 64)) & 1) != 0;
      if (!any) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

IntentRuleSet::IdClause IntentRuleSet::GoodRule::Sentinel(
    const std::vector<uint32_t>& frequency) const {
  IdClause sentinel;
  for (const IdConjunction& clauses : required) {
    if (clauses.empty()) return {};  // this alternative may match any text
    const IdClause* best = nullptr;
    uint64_t bestCost = 0;
    for (const IdClause& clause : clauses) {
      uint64_t cost = 0;
      for (uint32_t id : clause) cost += frequency[id];
      if (best == nullptr || cost < bestCost) {
        best = &clause;
        bestCost = cost;
      }
    }
    sentinel.insert(sentinel.end(), best->begin(), best->end());
  }
  std::sort(sentinel.begin(), sentinel.end());
  sentinel.erase(std::unique(sentinel.begin(), sentinel.end()), sentinel.end());
  return sentinel;
}

uint64_t IntentRuleSet::NamesOf(const std::vector<std::vector<NameClause>>& names,
                                const NameBits& bitOf) {
  // Every alternative spells the names of each of its clauses; the rule,
  // those all its alternatives spell.
  uint64_t rule = 0;
  for (size_t a = 0; a < names.size(); ++a) {
    uint64_t alternative = 0;
    for (const NameClause& clause : names[a]) {
      for (const WString& name : clause) alternative |= bitOf(name);
    }
    rule = a == 0 ? alternative : rule & alternative;
  }
  return rule;
}

void IntentRuleSet::BindPlaceholderNames(const NameBits& bitOf) {
  std::lock_guard<std::mutex> lock(PrepareLock(this));
  if (namesBound_ || prepared_.load(std::memory_order_relaxed)) return;
  for (size_t i = 0; i < rules_.size(); ++i) names_[i] = NamesOf(placeholderNames_[i], bitOf);
}

void IntentRuleSet::Guard(Selection& selection, const std::vector<IdClause>& sentinels) const {
  for (uint32_t m : selection.members) selection.shapes.push_back(state_->goodRules[m].names);
  std::sort(selection.shapes.begin(), selection.shapes.end());
  selection.shapes.erase(std::unique(selection.shapes.begin(), selection.shapes.end()),
                         selection.shapes.end());
  std::vector<std::pair<uint32_t, uint32_t>> guarded;  // (stretch id, member)
  for (uint32_t m : selection.members) {
    if (sentinels[m].empty()) {
      selection.unguarded.push_back(m);
      continue;
    }
    for (uint32_t id : sentinels[m]) guarded.emplace_back(id, m);
  }
  std::sort(guarded.begin(), guarded.end());
  for (size_t i = 0; i < guarded.size(); ++i) {
    const uint32_t id = guarded[i].first;
    if (i == 0 || id != guarded[i - 1].first) {
      const uint32_t word = id / 64;
      if (selection.guardWords.empty() || selection.guardWords.back().word != word) {
        selection.guardWords.push_back(
            Selection::GuardWord{word, static_cast<uint32_t>(selection.guardBegin.size()), 0});
      }
      selection.guardWords.back().bits |= uint64_t{1} << (id % 64);
      selection.guardBegin.push_back(static_cast<uint32_t>(selection.guardMembers.size()));
    }
    selection.guardMembers.push_back(guarded[i].second);
  }
  selection.guardBegin.push_back(static_cast<uint32_t>(selection.guardMembers.size()));
}

bool IntentRuleSet::MatchesSome(const Selection& selection, WStringView text,
                                StretchPresence& present) const {
  {
    // Scratch space per thread: no allocation once a thread has warmed up.
    thread_local std::vector<uint32_t> survivors;
    thread_local std::vector<uint32_t> looked;
    survivors.clear();
    const std::vector<uint64_t>& bits = present.Get();
    // The members whose sentinel the text holds, and the unguarded ones, in
    // rule order; the others cannot match.
    looked.assign(selection.unguarded.begin(), selection.unguarded.end());
    for (const Selection::GuardWord& guard : selection.guardWords) {
      for (uint64_t hit = bits[guard.word] & guard.bits; hit != 0; hit &= hit - 1) {
        const uint64_t below = guard.bits & ((uint64_t{1} << std::countr_zero(hit)) - 1);
        const size_t k = guard.rank + static_cast<size_t>(std::popcount(below));
        looked.insert(looked.end(), selection.guardMembers.begin() + selection.guardBegin[k],
                      selection.guardMembers.begin() + selection.guardBegin[k + 1]);
      }
    }
    std::sort(looked.begin(), looked.end());
    looked.erase(std::unique(looked.begin(), looked.end()), looked.end());
    for (uint32_t m : looked) {
      if (state_->goodRules[m].Holds(bits)) survivors.push_back(m);
      if (survivors.size() > kMaxSeparateRules) break;
    }
    if (survivors.size() <= kMaxSeparateRules) {
      for (uint32_t m : survivors) {
        // Each survivor Holds the text's stretches.
        const GoodRule& good = state_->goodRules[m];
        if (good.literalsHeld ? good.rule->MatchesHoldingRequired(text)
                              : good.rule->Matches(text)) {
          return true;
        }
      }
      return false;
    }
  }
  for (const Group& group : Groups(selection)) {
    if (GroupMatches(group, text)) return true;
  }
  return false;
}

bool IntentRuleSet::GroupMatches(const Group& group, WStringView text) const {
  if (group.joined) {
    try {
      return group.joined->FullMatch(text);
    } catch (const regex::RegexLimitError&) {
      // Fall through: the members one by one decide, and raise, as the
      // plain loop would.
    }
  }
  for (const CachedRule* rule : group.members) {
    if (rule->Matches(text)) return true;
  }
  return false;
}

uint32_t IntentRuleSet::FirstLiteralMatch(WStringView text) const {
  if (literalIndex_.empty()) return kNone;
  thread_local WString key;
  if (folded_) regex::LiteralKeyInto(text, key);
  const WStringView wanted = folded_ ? WStringView(key) : text;
  const auto it = std::lower_bound(
      literalIndex_.begin(), literalIndex_.end(), wanted,
      [](const std::pair<WStringView, uint32_t>& entry, WStringView k) { return entry.first < k; });
  return it == literalIndex_.end() || it->first != wanted ? kNone : it->second;
}

bool IntentRuleSet::AnyMatches(WStringView text) const {
  StretchPresence present(*stretches_, text);
  return AnyMatches(text, FirstLiteralMatch(text), present);
}

bool IntentRuleSet::AnyMatches(WStringView text, uint32_t firstLiteral, StretchPresence& present,
                               uint64_t names) const {
  if (!prepared_.load(std::memory_order_acquire)) Prepare();
  if (firstLiteral < state_->firstBad) return true;
  const Selection& selection = Select(text);
  const bool spelled = std::any_of(selection.shapes.begin(), selection.shapes.end(),
                                   [names](uint64_t shape) { return (shape & ~names) == 0; });
  if (spelled && MatchesSome(selection, text, present)) return true;
  if (state_->firstBad != kNone)
    rules_[state_->firstBad]->Matches(text);  // raises its compile error
  return false;
}

void IntentRuleSet::WarmRules() const {
  if (!prepared_.load(std::memory_order_acquire)) Prepare();
  for (const GoodRule& good : state_->goodRules) good.rule->Warm();
}

void IntentRuleSet::Warm() const {
  WarmRules();
  (void)Groups(state_->emptyText);
  (void)Groups(state_->otherChar);
  for (const auto& selection : state_->byChar) (void)Groups(*selection);
}

}  // namespace lumen
