#include "parser/RuleCache.h"

#include "parser/RuleSyntax.h"

namespace lumen {

namespace {

// std refuses a rule whose automaton passes 100,000 states (about one per
// character), so only rules well below that are taken as plain text; a
// longer one is compiled and may fail like any other.
constexpr size_t kMaxLiteralRule = 4096;

// The text a rule of ordinary characters and literal escapes matches.
std::optional<WString> LiteralText(WStringView pattern) {
  if (pattern.size() > kMaxLiteralRule) return std::nullopt;
  WString text;
  text.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    WChar c = pattern[i];
    if (c == U'\\') {
      if (i + 1 == pattern.size() || !IsLiteralRuleEscape(pattern[i + 1])) return std::nullopt;
      c = pattern[++i];
    } else if (!IsOrdinaryRuleChar(c)) {
      return std::nullopt;
    }
    text.push_back(c);
  }
  return text;
}

bool IsQuantifier(WChar c) { return c == U'*' || c == U'+' || c == U'?' || c == U'{'; }

}  // namespace

std::vector<WString> RequiredLiterals(WStringView rule) {
  std::vector<WString> runs;
  WString run;
  auto flush = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  int depth = 0;
  for (size_t i = 0; i < rule.size(); ++i) {
    const WChar c = rule[i];
    if (c == U'\\') {
      // Escapes are read first at every depth, so that an escaped
      // parenthesis never shifts the group depth.
      flush();
      ++i;
      continue;
    }
    if (c == U'[') return {};  // brackets: not worth reading here
    if (c == U'|' && depth == 0) return {};
    if (c == U'(') {
      flush();
      ++depth;
      continue;
    }
    if (c == U')') {
      if (depth > 0) --depth;
      continue;
    }
    if (depth > 0) continue;
    if (IsQuantifier(c)) {
      // Quantifiers stack ("b+?" is "(b+)?"): the last character stays
      // required only when every quantifier in the sequence is a plain '+'.
      bool onlyPlus = true;
      for (; i < rule.size() && IsQuantifier(rule[i]); ++i) {
        if (rule[i] != U'+') onlyPlus = false;
        if (rule[i] == U'{') {
          while (i < rule.size() && rule[i] != U'}') ++i;
          if (i == rule.size()) break;
        }
      }
      --i;
      if (!run.empty() && !onlyPlus) run.pop_back();
      flush();
      continue;
    }
    if (!IsOrdinaryRuleChar(c)) {
      flush();
      continue;
    }
    run.push_back(c);
  }
  flush();
  return runs;
}

CachedRule::CachedRule(WString pattern)
    : pattern_(std::move(pattern)),
      literalText_(LiteralText(pattern_)),
      required_(literalText_ ? std::vector<WString>() : RequiredLiterals(pattern_)) {}

void CachedRule::Compile() const {
  // Compiling, or waiting for the thread that compiles, is not the query's
  // work: the compile has bounds of its own.
  const regex::SearchTimePause pause;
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

bool CachedRule::Compiles() const {
  if (literalText_) return true;
  if (state_.load(std::memory_order_acquire) == kUnknown) Compile();
  return state_.load(std::memory_order_acquire) == kCompiled;
}

bool CachedRule::Matches(WStringView text) const {
  if (literalText_) return text == *literalText_;
  int state = state_.load(std::memory_order_acquire);
  if (state == kUnknown) {
    Compile();
    state = state_.load(std::memory_order_acquire);
  }
  if (state == kFailed) throw *error_;
  for (const WString& piece : required_) {
    if (text.find(piece) == WStringView::npos) return false;
  }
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
