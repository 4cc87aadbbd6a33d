// The rule layer (POSIX extended rules, whole-text match) against
// std::wregex(extended) with regex_match, on short inputs: up to four rules
// separated by 0x01 bytes, then a zero byte, then the text to match, one
// character per byte (bytes F0-FF stand for characters outside Latin-1, so
// that wide characters, surrogates and the largest code point take part).
//
// For each rule, the translation compiled directly and the engine's cached
// rule (literal shortcut, required-literal prefilter, remembered compile
// failure) must agree with std on whether the rule is accepted and on
// whether it matches the text; the rule's summary must be refused exactly
// where the translation is, and admit the text whenever the rule matches it. The rules together,
// asked as one intent's question (IntentRuleSet: literal lookup, joined alternations chosen by the
// first character), must answer as the plain loop does: the rules in order, stopping at the first
// match, raising the error of the first bad rule it reaches. Not compared:
//  - a match that runs past either side's limits (std's complexity or
//    stack error, the layer's RegexLimitError): each reports its own limit;
//  - rules with a repeat count above kMaxCount, more than kMaxRepeats
//    repeat operators or more than two of them in a row, or inputs past the
//    length caps: std expands counted repeats into copies and backtracks
//    through every way of splitting the text between repeats (a***+***b
//    takes it seconds on eight characters, a**?* on fourteen and
//    a{0,}{2,}{20,} on the empty text), so such inputs measure std's speed
//    rather than the layer's meaning. The layer still runs on them, for
//    crashes and leaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/WideString.h"
#include "fuzz/FuzzSupport.h"
#include "parser/IntentRuleSet.h"
#include "parser/RuleCache.h"
#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"
#include "regex/RuleSummary.h"
#include "regex/Translate.h"

namespace {

using lumen::WChar;
using lumen::WString;

constexpr size_t kMaxRuleLength = 32;
constexpr size_t kMaxTextLength = 24;
constexpr uint64_t kMaxCount = 9;
constexpr size_t kMaxRepeats = 4;
// Texts for rules with two repeat operators in a row (a*+); three in a row
// (a**?*) take std seconds on fourteen characters and are not compared.
constexpr size_t kMaxTextLengthStacked = 12;
constexpr size_t kMaxRules = 4;
constexpr uint8_t kRuleSeparator = 0x01;

constexpr WChar kWideCharacters[16] = {
    0x0100, 0x2028, 0x2029, 0x3000,  0x4E2D,  0x5929,   0xD800, 0xDFFF,
    0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x00A0, 0x00DF,
};

WString Characters(const uint8_t* data, size_t size) {
  WString out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(data[i] < 0xF0 ? static_cast<WChar>(data[i]) : kWideCharacters[data[i] - 0xF0]);
  }
  return out;
}

// True when some run of digits in the rule (a repeat count or not) exceeds
// kMaxCount.
bool HasLargeNumber(const WString& rule) {
  uint64_t n = 0;
  for (WChar c : rule) {
    if (c >= U'0' && c <= U'9') {
      n = n * 10 + (c - U'0');
      if (n > kMaxCount) return true;
    } else {
      n = 0;
    }
  }
  return false;
}

bool IsRepeatOperator(WChar c) { return c == U'*' || c == U'+' || c == U'?' || c == U'{'; }

size_t RepeatOperators(const WString& rule) {
  size_t n = 0;
  for (WChar c : rule) n += IsRepeatOperator(c);
  return n;
}

// The longest run of repeat operators written one after another (an
// interval {m,n} counting as one): each one repeats the repeat before it,
// and std's matcher tries every way of sharing the text among the nested
// repeats.
size_t StackedRepeats(const WString& rule) {
  size_t longest = 0;
  size_t run = 0;
  for (size_t i = 0; i < rule.size(); ++i) {
    if (!IsRepeatOperator(rule[i])) {
      run = 0;
      continue;
    }
    if (rule[i] == U'{') {
      size_t end = i + 1;
      while (end < rule.size() && ((rule[end] >= U'0' && rule[end] <= U'9') || rule[end] == U',')) {
        ++end;
      }
      if (end < rule.size() && rule[end] == U'}') i = end;
    }
    longest = std::max(longest, ++run);
  }
  return longest;
}

std::wstring ToStd(const WString& text) { return std::wstring(text.begin(), text.end()); }

// std's verdict on the text, or nothing when std ran past its limits.
std::optional<bool> StdMatches(const std::wregex& re, const WString& text) {
  try {
    return std::regex_match(ToStd(text), re);
  } catch (const std::regex_error&) {
    return std::nullopt;
  }
}

template <typename Fn>
std::optional<bool> LayerMatches(Fn&& match) {
  try {
    return match();
  } catch (const lumen::regex::RegexLimitError&) {
    return std::nullopt;
  }
}

// What some alternative of the required stretches holds.
bool HoldsRequired(const lumen::regex::RuleSummary& summary, const WString& text) {
  if (summary.required.empty()) return true;
  for (const lumen::regex::StretchConjunction& clauses : summary.required) {
    bool all = true;
    for (const lumen::regex::StretchClause& clause : clauses) {
      all = all && std::any_of(clause.begin(), clause.end(), [&](const WString& stretch) {
              return text.find(stretch) != WString::npos;
            });
    }
    if (all) return true;
  }
  return false;
}

// The summary against the translation: refused alike, and never ruling out
// a text the rule matches (matches: the compiled rule's verdict, if known).
void CheckSummary(const WString& rule, const WString& text, std::optional<bool> matches) {
  bool translated = true;
  try {
    (void)lumen::regex::TranslateExtended(rule);
  } catch (const lumen::regex::RegexError&) {
    translated = false;
  }
  std::optional<lumen::regex::RuleSummary> summary;
  try {
    summary = lumen::regex::SummarizeExtended(rule, lumen::regex::PlaceholderList::kRead);
  } catch (const lumen::regex::RegexError&) {
  }
  FUZZ_CHECK(summary.has_value() == translated);
  if (!summary || !matches) return;
  if (summary->literalText) FUZZ_CHECK(*matches == (text == *summary->literalText));
  if (!*matches) return;
  if (text.empty()) FUZZ_CHECK(summary->nullable);
  if (!text.empty() && !summary->anyFirst) {
    FUZZ_CHECK(
        std::binary_search(summary->firstChars.begin(), summary->firstChars.end(), text.front()));
  }
  FUZZ_CHECK(HoldsRequired(*summary, text));
}

// One rule on its own: layer against itself and against std.
void CheckRule(const WString& rule, const WString& text) {
  std::optional<lumen::regex::CompiledRegex> compiled;
  try {
    compiled.emplace(lumen::regex::CompiledRegex::CompileExtendedFullMatch(rule));
  } catch (const lumen::regex::RegexError&) {
  }
  const lumen::CachedRule cached{rule};
  std::optional<bool> direct;
  std::optional<bool> viaCache;
  bool cacheRejected = false;
  if (compiled) direct = LayerMatches([&] { return compiled->FullMatch(text); });
  try {
    viaCache = LayerMatches([&] { return cached.Matches(text); });
  } catch (const lumen::regex::RegexError&) {
    cacheRejected = true;
  }
  // The cache may answer a rule of ordinary characters without compiling
  // it; any rule it compiles must get the same verdict as compiling it here.
  FUZZ_CHECK(!cacheRejected || !compiled);
  if (compiled && direct && viaCache) FUZZ_CHECK(*direct == *viaCache);
  CheckSummary(rule, text, direct);

  const size_t stacked = StackedRepeats(rule);
  if (rule.size() > kMaxRuleLength || text.size() > kMaxTextLength || HasLargeNumber(rule) ||
      RepeatOperators(rule) > kMaxRepeats || stacked > 2 ||
      (stacked == 2 && text.size() > kMaxTextLengthStacked)) {
    return;
  }
  std::optional<std::wregex> reference;
  try {
    reference.emplace(ToStd(rule), std::regex_constants::extended);
  } catch (const std::regex_error&) {
  }
  FUZZ_CHECK(reference.has_value() == compiled.has_value());
  if (!reference) {
    FUZZ_CHECK(cacheRejected);
    return;
  }
  const std::optional<bool> expected = StdMatches(*reference, text);
  if (expected && direct) FUZZ_CHECK(*expected == *direct);
  if (expected && viaCache) FUZZ_CHECK(*expected == *viaCache);
}

// What asking a list of rules gives: an answer, a rule error (by
// category), or nothing when a match ran past the limits.
struct Verdict {
  std::optional<bool> answer;
  std::optional<lumen::regex::RegexErrorCode> error;
};

template <typename Fn>
Verdict Ask(Fn&& fn) {
  Verdict v;
  try {
    v.answer = fn();
  } catch (const lumen::regex::RegexError& e) {
    v.error = e.code();
  } catch (const lumen::regex::RegexLimitError&) {
  }
  return v;
}

// The rules as one intent: the joined question against the plain loop.
void CheckRuleSet(const std::vector<WString>& rules, const WString& text) {
  std::vector<std::unique_ptr<lumen::CachedRule>> owned;
  std::vector<const lumen::CachedRule*> cached;
  for (const WString& rule : rules) {
    owned.push_back(std::make_unique<lumen::CachedRule>(rule));
    cached.push_back(owned.back().get());
  }
  const Verdict plain = Ask([&] {
    for (const lumen::CachedRule* rule : cached) {
      if (rule->Matches(text)) return true;
    }
    return false;
  });
  const lumen::IntentRuleSet set(cached);
  const Verdict joined = Ask([&] { return set.AnyMatches(text); });
  // A limit reached on either side leaves the other side's verdict open.
  if (!plain.answer && !plain.error) return;
  if (!joined.answer && !joined.error) return;
  FUZZ_CHECK(plain.answer == joined.answer);
  FUZZ_CHECK(plain.error == joined.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const WString text = split < size ? Characters(data + split + 1, size - split - 1) : WString();
  std::vector<WString> rules;
  size_t begin = 0;
  for (size_t i = 0; i <= split; ++i) {
    if (i == split || data[i] == kRuleSeparator) {
      if (rules.size() == kMaxRules) break;
      rules.push_back(Characters(data + begin, i - begin));
      begin = i + 1;
    }
  }
  for (const WString& rule : rules) CheckRule(rule, text);
  CheckRuleSet(rules, text);
  return 0;
}
