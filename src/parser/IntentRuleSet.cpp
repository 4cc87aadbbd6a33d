#include "parser/IntentRuleSet.h"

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

void IntentRuleSet::Prepare() const {
  std::lock_guard<std::mutex> lock(prepareMutex_);
  if (prepared_.load(std::memory_order_relaxed)) return;
  Group group;
  size_t groupText = 0;
  auto close = [&] {
    if (group.members.empty()) return;
    group.joined = Join(group.members);
    groups_.push_back(std::move(group));
    group = Group();
    groupText = 0;
  };
  for (uint32_t i = 0; i < rules_.size(); ++i) {
    const CachedRule* rule = rules_[i];
    if (rule->literalText()) continue;
    if (!rule->Compiles()) {
      firstBad_ = i;
      break;
    }
    const size_t size = rule->pcre2Pattern().size();
    if (group.members.size() == kMaxGroupRules || groupText + size > kMaxGroupText) close();
    group.members.push_back(rule);
    groupText += size;
  }
  close();
  prepared_.store(true, std::memory_order_release);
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

bool IntentRuleSet::AnyMatches(WStringView text) const {
  if (!prepared_.load(std::memory_order_acquire)) Prepare();
  uint32_t firstLiteral = kNone;
  if (!literalIndex_.empty()) {
    auto it = literalIndex_.find(text);
    if (it != literalIndex_.end()) firstLiteral = it->second;
  }
  if (firstLiteral < firstBad_) return true;
  for (const Group& group : groups_) {
    if (GroupMatches(group, text)) return true;
  }
  if (firstBad_ != kNone) rules_[firstBad_]->Matches(text);  // raises its compile error
  return false;
}

}  // namespace lumen
