// Runs one ECMAScript pattern over a few subjects twice: with the standard
// library's std::wregex (the reference the layer is measured against) and
// with the layer's translation to PCRE2. Both use the iterated search of the
// tagger: search text[p..] as a text of its own, resume at the end of a
// non-empty match and one character further after an empty one.
#ifndef LUMEN_TESTS_COMMON_ECMA_SCRIPT_ORACLE_H_
#define LUMEN_TESTS_COMMON_ECMA_SCRIPT_ORACLE_H_

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <regex>
#include <string>
#include <vector>

#include "common/WideString.h"
#include "regex/CompiledRegex.h"
#include "regex/RegexError.h"
#include "regex/Translate.h"
#include "support/Printable.h"

namespace lumen::regex::testing {

inline constexpr long kUnset = -1;

struct Match {
  long start = 0;
  long end = 0;
  std::vector<std::pair<long, long>> groups;  // kUnset when a group took no part
  bool operator==(const Match&) const = default;
};

struct Outcome {
  bool accepted = false;
  int error = -1;                           // std::regex_constants::error_type value when rejected
  std::vector<std::vector<Match>> matches;  // per subject
  bool operator==(const Outcome&) const = default;
};

inline std::wstring ToStd(WStringView text) { return std::wstring(text.begin(), text.end()); }

// std::wregex, default (ECMAScript) flags, classic locale.
inline Outcome RunStd(WStringView pattern, const std::vector<WString>& subjects) {
  Outcome outcome;
  std::wregex re;
  try {
    re.assign(ToStd(pattern));
  } catch (const std::regex_error& e) {
    outcome.error = static_cast<int>(e.code());
    return outcome;
  }
  outcome.accepted = true;
  for (const WString& subject : subjects) {
    const std::wstring text = ToStd(subject);
    std::vector<Match> found;
    size_t p = 0;
    while (p <= text.size()) {
      std::wsmatch m;
      const std::wstring rest = text.substr(p);
      if (!std::regex_search(rest, m, re)) break;
      Match match;
      match.start = static_cast<long>(p + static_cast<size_t>(m.position(0)));
      match.end = match.start + static_cast<long>(m.length(0));
      for (size_t g = 1; g < m.size(); ++g) {
        if (m[g].matched) {
          const long s = static_cast<long>(p + static_cast<size_t>(m.position(g)));
          match.groups.emplace_back(s, s + static_cast<long>(m.length(g)));
        } else {
          match.groups.emplace_back(kUnset, kUnset);
        }
      }
      found.push_back(match);
      p = match.end == match.start ? static_cast<size_t>(match.end) + 1
                                   : static_cast<size_t>(match.end);
    }
    outcome.matches.push_back(std::move(found));
  }
  return outcome;
}

// The translated pattern straight on PCRE2 (as the translator's contract
// states it: 32-bit units, LF newlines, no other option), for the groups.
class RawPcre2 {
 public:
  explicit RawPcre2(WStringView pcre2Pattern) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    pcre2_set_parens_nest_limit(context, 1000);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2Pattern.data()), pcre2Pattern.size(), 0,
                          &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code_ != nullptr) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~RawPcre2() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  RawPcre2(const RawPcre2&) = delete;
  RawPcre2& operator=(const RawPcre2&) = delete;

  bool ok() const { return code_ != nullptr; }

  // Groups of the leftmost match in subject, offsets shifted by base.
  bool Groups(WStringView subject, long base, std::vector<std::pair<long, long>>* groups) {
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               0, 0, data_, nullptr);
    if (rc < 0) return false;
    uint32_t count = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    groups->clear();
    for (uint32_t g = 1; g <= count; ++g) {
      if (static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET) {
        groups->emplace_back(base + static_cast<long>(ovector[2 * g]),
                             base + static_cast<long>(ovector[2 * g + 1]));
      } else {
        groups->emplace_back(kUnset, kUnset);
      }
    }
    return true;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// The layer: the whole match through CompiledRegex (the path the tagger
// takes), the groups from the same translation on raw PCRE2.
inline Outcome RunEngine(WStringView pattern, const std::vector<WString>& subjects,
                         bool withGroups = true) {
  Outcome outcome;
  WString translated;
  try {
    translated = TranslateEcmaScript(pattern);
  } catch (const RegexError& e) {
    outcome.error = static_cast<int>(e.code());
    return outcome;
  }
  CompiledRegex compiled = CompiledRegex::CompilePcre2(translated, false);
  RawPcre2 raw(translated);
  outcome.accepted = true;
  for (const WString& subject : subjects) {
    std::vector<Match> found;
    size_t p = 0;
    while (p <= subject.size()) {
      const WStringView rest = WStringView(subject).substr(p);
      MatchSpan span;
      if (!compiled.Search(rest, &span)) break;
      Match match;
      match.start = static_cast<long>(p + span.start);
      match.end = static_cast<long>(p + span.end);
      if (withGroups && raw.ok()) raw.Groups(rest, static_cast<long>(p), &match.groups);
      found.push_back(match);
      p = match.end == match.start ? static_cast<size_t>(match.end) + 1
                                   : static_cast<size_t>(match.end);
    }
    outcome.matches.push_back(std::move(found));
  }
  return outcome;
}

using lumen::testing::Printable;

inline std::string Describe(const Outcome& outcome) {
  if (!outcome.accepted) return "rejected(" + std::to_string(outcome.error) + ")";
  std::string out;
  for (const std::vector<Match>& subject : outcome.matches) {
    out += " {";
    for (const Match& m : subject) {
      out += " [" + std::to_string(m.start) + "-" + std::to_string(m.end);
      for (const auto& g : m.groups) {
        out += g.first == kUnset ? ",-"
                                 : "," + std::to_string(g.first) + "-" + std::to_string(g.second);
      }
      out += "]";
    }
    out += " }";
  }
  return out;
}

}  // namespace lumen::regex::testing

#endif  // LUMEN_TESTS_COMMON_ECMA_SCRIPT_ORACLE_H_
