#include "parser/RuleCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/Log.h"
#include "common/Utf8.h"
#include "regex/BuildBudget.h"

namespace lumen {

namespace {

// The locks rules compile under, shared: a lock per rule would cost more
// than most rules' compiled form, and two rules rarely compile at once.
constexpr size_t kCompileLocks = 64;

std::mutex& CompileLock(const void* rule) {
  static std::mutex locks[kCompileLocks];
  return locks[(reinterpret_cast<uintptr_t>(rule) / alignof(std::max_align_t)) % kCompileLocks];
}

// True when the conjunction holds stretch: a one-stretch clause that
// contains it.
bool Holds(const regex::StretchConjunction& clauses, const WString& stretch) {
  return std::any_of(clauses.begin(), clauses.end(), [&](const regex::StretchClause& clause) {
    return clause.size() == 1 && clause.front().find(stretch) != WString::npos;
  });
}

}  // namespace

std::vector<WString> RequiredLiterals(const regex::RuleSummary& summary) {
  std::vector<WString> stretches;
  if (summary.required.empty()) return stretches;
  for (const regex::StretchClause& clause : summary.required.front()) {
    if (clause.size() != 1) continue;
    const WString& stretch = clause.front();
    if (std::all_of(
            summary.required.begin() + 1, summary.required.end(),
            [&](const regex::StretchConjunction& other) { return Holds(other, stretch); })) {
      stretches.push_back(stretch);
    }
  }
  return stretches;
}

CachedRule::CachedRule(WString pattern, regex::CaseMatching caseMatching)
    : pattern_(std::move(pattern)), folded_(caseMatching == regex::CaseMatching::kFolded) {
  try {
    const regex::BuildBudget budget(regex::BuildShare(pattern_.size()));
    summary_.emplace(
        regex::SummarizeExtended(pattern_, regex::PlaceholderList::kLeaveOut, caseMatching));
  } catch (const regex::BuildBudgetError& e) {
    // Refused as a rule that does not compile is, without trying.
    LogErrorLine("parser: rule \"" + WideToUtf8(pattern_) + "\" refused: " + e.what());
    error_ = std::make_unique<regex::RegexError>(e);
    state_.store(kFailed, std::memory_order_release);
    return;
  } catch (const regex::RegexError&) {
    return;  // raised again when a test first compiles the rule
  }
  if (summary_->literalText) {
    if (folded_) literalKey_ = std::make_unique<WString>(regex::LiteralKey(*summary_->literalText));
    return;
  }
  required_ = RequiredLiterals(*summary_);
  if (folded_) {
    for (WString& stretch : required_) stretch = regex::FoldText(stretch);
  }
}

const std::optional<WString>& CachedRule::literalText() const {
  static const std::optional<WString> kNone;
  return summary_ ? summary_->literalText : kNone;
}

void CachedRule::Check() {
  if (literalText() || state_.load(std::memory_order_relaxed) != kUnknown) return;
  try {
    const regex::BuildBudget budget(regex::BuildShare(pattern_.size()));
    regex::CompiledRegex::CheckExtendedFullMatch(
        pattern_, folded_ ? regex::CaseMatching::kFolded : regex::CaseMatching::kExact);
    state_.store(kChecked, std::memory_order_release);
  } catch (const regex::RegexError& e) {
    error_ = std::make_unique<regex::RegexError>(e);
    state_.store(kFailed, std::memory_order_release);
  }
}

void CachedRule::Compile() const {
  // Compiling, or waiting for the thread that compiles, is not the query's
  // work: the compile has bounds of its own.
  const regex::SearchTimePause pause;
  std::lock_guard<std::mutex> lock(CompileLock(this));
  const int state = state_.load(std::memory_order_relaxed);
  if (state != kUnknown && state != kChecked) return;
  try {
    const regex::BuildBudget budget(regex::BuildShare(pattern_.size()));
    compiled_.emplace(regex::CompiledRegex::CompileExtendedFullMatch(
        pattern_, folded_ ? regex::CaseMatching::kFolded : regex::CaseMatching::kExact));
    state_.store(kCompiled, std::memory_order_release);
  } catch (const regex::RegexError& e) {
    error_ = std::make_unique<regex::RegexError>(e);
    state_.store(kFailed, std::memory_order_release);
  }
}

bool CachedRule::Compiles() const {
  if (literalText()) return true;
  if (state_.load(std::memory_order_acquire) == kUnknown) Compile();
  return state_.load(std::memory_order_acquire) != kFailed;
}

void CachedRule::Warm() const {
  const int state = state_.load(std::memory_order_acquire);
  if (!literalText() && (state == kUnknown || state == kChecked)) Compile();
}

const WString& CachedRule::pcre2Pattern() const {
  EnsureCompiled();
  return compiled_->pcre2Pattern();
}

bool CachedRule::Matches(WStringView text) const {
  if (summary_ && summary_->literalText) {
    if (!folded_) return text == *summary_->literalText;
    thread_local WString key;
    regex::LiteralKeyInto(text, key);
    return key == *literalKey_;
  }
  EnsureCompiled();
  for (const WString& piece : required_) {
    if (folded_ ? !regex::FoldedContains(text, piece) : text.find(piece) == WStringView::npos) {
      return false;
    }
  }
  return compiled_->FullMatch(text);
}

void CachedRule::EnsureCompiled() const {
  int state = state_.load(std::memory_order_acquire);
  if (state == kUnknown || state == kChecked) {
    Compile();
    state = state_.load(std::memory_order_acquire);
  }
  if (state == kFailed) throw *error_;
}

bool CachedRule::MatchesHoldingRequired(WStringView text) const {
  if (summary_ && summary_->literalText) return Matches(text);
  EnsureCompiled();
  return compiled_->FullMatch(text);
}

const CachedRule* RuleCache::Get(const WString& pattern) {
  if (auto it = rules_.find(WStringView(pattern)); it != rules_.end()) {
    ++it->second->users_;
    return it->second.get();
  }
  auto rule = std::make_unique<CachedRule>(pattern, caseMatching_);
  CachedRule* entry = rule.get();
  entry->users_ = 1;
  rules_.emplace(WStringView(entry->pattern()), std::move(rule));
  return entry;
}

void RuleCache::Registered(const CachedRule* rule) {
  const auto it = rules_.find(WStringView(rule->pattern()));
  if (it == rules_.end() || it->second->users_ == 0 || --it->second->users_ != 0) return;
  if (it->second->summary_) regex::RequiredStretches().swap(it->second->summary_->required);
}

size_t RuleCache::CheckAll() {
  size_t notLiteral = 0;
  for (auto& [pattern, rule] : rules_) {
    rule->Check();
    notLiteral += rule->literalText() ? 0 : 1;
  }
  return notLiteral;
}

bool MatchRule(WStringView taggedQuery, WStringView pattern, regex::CaseMatching caseMatching) {
  return regex::CompiledRegex::CompileExtendedFullMatch(pattern, caseMatching)
      .FullMatch(taggedQuery);
}

}  // namespace lumen
