#include "parser/RuleCache.h"

namespace lumen {

namespace {

// Characters with a meaning of their own in a POSIX extended rule (and the
// zero character, which a rule may not hold).
bool IsOrdinary(WChar c) {
  switch (c) {
    case U'.': case U'[': case U']': case U'\\': case U'(': case U')': case U'*':
    case U'+': case U'?': case U'{': case U'}': case U'|': case U'^': case U'$':
    case U'\0':
      return false;
    default:
      return true;
  }
}

bool IsLiteral(WStringView pattern) {
  for (WChar c : pattern) {
    if (!IsOrdinary(c)) return false;
  }
  return true;
}

}  // namespace

CachedRule::CachedRule(WString pattern) : pattern_(std::move(pattern)), literal_(IsLiteral(pattern_)) {}

void CachedRule::Compile() const {
  std::lock_guard<std::mutex> lock(compileMutex_);
  if (state_.load(std::memory_order_relaxed) != kUnknown) return;
  try {
    compiled_.emplace(regex::CompiledRegex::CompileExtendedFullMatch(pattern_));
    state_.store(kCompiled, std::memory_order_release);
  } catch (const regex::RegexError& e) {
    error_.emplace(e);
    state_.store(kFailed, std::memory_order_release);
  }
}

bool CachedRule::Matches(WStringView text) const {
  if (literal_) return text == pattern_;
  int state = state_.load(std::memory_order_acquire);
  if (state == kUnknown) {
    Compile();
    state = state_.load(std::memory_order_acquire);
  }
  if (state == kFailed) throw *error_;
  return compiled_->FullMatch(text);
}

const CachedRule* RuleCache::Get(const WString& pattern) {
  auto& slot = rules_[pattern];
  if (!slot) slot = std::make_unique<CachedRule>(pattern);
  return slot.get();
}

bool MatchRule(WStringView taggedQuery, WStringView pattern) {
  return regex::CompiledRegex::CompileExtendedFullMatch(pattern).FullMatch(taggedQuery);
}

}  // namespace lumen
