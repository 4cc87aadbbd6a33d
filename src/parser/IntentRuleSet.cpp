#include "parser/IntentRuleSet.h"

#include <algorithm>

#include "parser/RuleStart.h"

namespace lumen {

namespace {

// Bounds on one joined pattern: PCRE2 refuses compiled patterns past its
// link size, and a smaller pattern JIT-compiles faster.
constexpr size_t kMaxGroupRules = 64;
constexpr size_t kMaxGroupText = 16 * 1024;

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

IntentRuleSet::IntentRuleSet(std::vector<const CachedRule*> rules) : rules_(std::move(rules)) {
  for (uint32_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i]->literalText()) literalIndex_.try_emplace(*rules_[i]->literalText(), i);
  }
}

std::vector<IntentRuleSet::Group> IntentRuleSet::JoinInGroups(
    const std::vector<const CachedRule*>& rules) {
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
  for (const CachedRule* rule : rules) {
    const size_t size = rule->pcre2Pattern().size();
    if (group.members.size() == kMaxGroupRules || groupText + size > kMaxGroupText) close();
    group.members.push_back(rule);
    groupText += size;
  }
  close();
  return groups;
}

void IntentRuleSet::Prepare() const {
  std::lock_guard<std::mutex> lock(prepareMutex_);
  if (prepared_.load(std::memory_order_relaxed)) return;
  std::vector<std::pair<const CachedRule*, RuleStart>> candidates;
  for (uint32_t i = 0; i < rules_.size(); ++i) {
    const CachedRule* rule = rules_[i];
    if (rule->literalText()) continue;
    if (!rule->Compiles()) {
      firstBad_ = i;
      break;
    }
    candidates.emplace_back(rule, ReadRuleStart(rule->pattern()));
  }
  for (const auto& [rule, start] : candidates) {
    if (!start.anyFirst) keys_.insert(keys_.end(), start.firstChars.begin(), start.firstChars.end());
  }
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  for (size_t k = 0; k < keys_.size(); ++k) byChar_.push_back(std::make_unique<Selection>());
  // Each selection keeps the rules' list order.
  for (const auto& [rule, start] : candidates) {
    if (start.nullable) emptyText_.rules.push_back(rule);
    if (start.anyFirst) {
      otherChar_.rules.push_back(rule);
      for (auto& selection : byChar_) selection->rules.push_back(rule);
    } else {
      for (WChar c : start.firstChars) {
        const auto k = std::lower_bound(keys_.begin(), keys_.end(), c) - keys_.begin();
        byChar_[static_cast<size_t>(k)]->rules.push_back(rule);
      }
    }
  }
  prepared_.store(true, std::memory_order_release);
}

const IntentRuleSet::Selection& IntentRuleSet::Select(WStringView text) const {
  if (text.empty()) return emptyText_;
  auto it = std::lower_bound(keys_.begin(), keys_.end(), text.front());
  if (it == keys_.end() || *it != text.front()) return otherChar_;
  return *byChar_[static_cast<size_t>(it - keys_.begin())];
}

const std::vector<IntentRuleSet::Group>& IntentRuleSet::Groups(const Selection& selection) const {
  if (!selection.joined.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(prepareMutex_);
    if (!selection.joined.load(std::memory_order_relaxed)) {
      selection.groups = JoinInGroups(selection.rules);
      selection.joined.store(true, std::memory_order_release);
    }
  }
  return selection.groups;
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
  auto it = literalIndex_.find(text);
  return it == literalIndex_.end() ? kNone : it->second;
}

bool IntentRuleSet::AnyMatches(WStringView text, uint32_t firstLiteral) const {
  if (!prepared_.load(std::memory_order_acquire)) Prepare();
  if (firstLiteral < firstBad_) return true;
  for (const Group& group : Groups(Select(text))) {
    if (GroupMatches(group, text)) return true;
  }
  if (firstBad_ != kNone) rules_[firstBad_]->Matches(text);  // raises its compile error
  return false;
}

}  // namespace lumen
