// Rules and subjects for the differential tests of the rule layer: the
// rules of the bundled configurations, texts drawn from a rule's grammar,
// and generated rules over a small alphabet.
#ifndef LUMEN_TESTS_PARSER_RULE_SHAPES_H_
#define LUMEN_TESTS_PARSER_RULE_SHAPES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/WideString.h"
#include "config/ConfigJsonReader.h"
#include "support/CaptureOutput.h"
#include "support/Rng.h"

namespace lumen::testing {

// A text a rule matches, drawn at random along the rule's grammar: one
// branch of each alternation, a few repeats of each quantifier, a member of
// each bracket. Handles the shapes real rules use; gives up (empty result)
// on anything else, which then gets only the mutated subjects.
class WitnessWriter {
 public:
  WitnessWriter(WStringView rule, Rng* rng) : rule_(rule), rng_(rng) {}

  bool Write(WString* out) {
    size_t pos = 0;
    ok_ = true;
    Alternation(&pos, out);
    return ok_ && pos == rule_.size();
  }

 private:
  // Writes one branch of the alternation starting at *pos; leaves *pos at
  // its end (a ')' or the end of the rule).
  void Alternation(size_t* pos, WString* out) {
    std::vector<size_t> starts = {*pos};
    size_t p = *pos;
    SkipSequence(&p);
    while (ok_ && p < rule_.size() && rule_[p] == U'|') {
      starts.push_back(++p);
      SkipSequence(&p);
    }
    size_t branch = starts[rng_->Below(static_cast<uint32_t>(starts.size()))];
    Sequence(&branch, out);
    *pos = p;
  }

  void SkipSequence(size_t* pos) {
    WString ignored;
    Sequence(pos, &ignored);
  }

  void Sequence(size_t* pos, WString* out) {
    while (ok_ && *pos < rule_.size() && rule_[*pos] != U'|' && rule_[*pos] != U')') {
      const size_t atomStart = *pos;
      WString once;
      Atom(pos, &once);
      uint32_t repeats = 1;
      while (ok_ && *pos < rule_.size()) {
        const WChar q = rule_[*pos];
        if (q == U'*') {
          repeats *= rng_->Below(3);
        } else if (q == U'+') {
          repeats *= 1 + rng_->Below(2);
        } else if (q == U'?') {
          repeats *= rng_->Below(2);
        } else if (q == U'{') {
          const size_t close = rule_.find(U'}', *pos);
          if (close == WStringView::npos) {
            ok_ = false;
            return;
          }
          // The minimum (kept small: only the shape matters), plus one
          // more at random when a maximum may allow it.
          uint32_t min = 0;
          size_t p = *pos + 1;
          for (; p < close && rule_[p] >= U'0' && rule_[p] <= U'9'; ++p) {
            min = std::min<uint32_t>(min * 10 + (rule_[p] - U'0'), 4);
          }
          repeats *= min + (p < close && rule_[p] == U',' ? rng_->Below(2) : 0);
          *pos = close;
        } else {
          break;
        }
        ++*pos;
      }
      if (repeats == 0) continue;
      *out += once;
      for (uint32_t r = 1; r < repeats; ++r) {
        size_t again = atomStart;
        Atom(&again, out);
      }
    }
  }

  void Atom(size_t* pos, WString* out) {
    const WChar c = rule_[(*pos)++];
    switch (c) {
      case U'\\':
        if (*pos == rule_.size()) {
          ok_ = false;
          return;
        }
        *out += rule_[(*pos)++];
        return;
      case U'.': *out += U'x'; return;
      case U'^':
      case U'$': return;
      case U'(':
        Alternation(pos, out);
        if (*pos == rule_.size()) {
          ok_ = false;
          return;
        }
        ++*pos;
        return;
      case U'[': {
        // Only a plain list of members: [abc], [a-z].
        const size_t close = rule_.find(U']', *pos + 1);
        if (close == WStringView::npos || rule_[*pos] == U'^' || rule_[*pos] == U'[') {
          ok_ = false;
          return;
        }
        *out += rule_[*pos];
        *pos = close + 1;
        return;
      }
      case U'*':
      case U'+':
      case U'?':
      case U'{': ok_ = false; return;
      default: *out += c;
    }
  }

  WStringView rule_;
  Rng* rng_;
  bool ok_ = true;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rule lists of the intents of the bundled configurations, in file
// order and list order.
inline std::vector<std::vector<WString>> BundledIntentRules() {
  const std::string files[] = {
      std::string(LUMEN_REAL_DATA_DIR) + "/ha_en.config.json",
      std::string(LUMEN_REAL_DATA_DIR) + "/ha_zh-cn.config.json",
      std::string(LUMEN_REAL_DATA_DIR) + "/hwu64_en.config.json",
      std::string(LUMEN_EXAMPLES_DIR) + "/music_en.json",
      std::string(LUMEN_EXAMPLES_DIR) + "/weather_zh.json",
  };
  std::vector<std::vector<WString>> intents;
  for (const std::string& file : files) {
    NluConfigPtr config;
    CaptureOutput([&] { config = ParseConfigJson(ReadFile(file)); });
    EXPECT_NE(config, nullptr) << file;
    if (!config) continue;
    for (const auto& [key, intent] : config->intentMap) intents.push_back(intent.regexRules);
  }
  return intents;
}

// The distinct rules of the bundled configurations.
inline std::vector<WString> BundledRules() {
  std::set<WString> rules;
  for (const std::vector<WString>& intent : BundledIntentRules())
    rules.insert(intent.begin(), intent.end());
  return {rules.begin(), rules.end()};
}

// Rules over a small alphabet: mostly well-formed ones of every construct,
// a quarter thrown together from pieces of syntax.
class RuleGenerator {
 public:
  explicit RuleGenerator(uint64_t seed) : rng_(seed) {}

  WString Rule() {
    if (rng_.Chance(25)) return Soup();
    return Alternation(0);
  }

  WString Subject() {
    static const char32_t common[] = U"aabb<>0-天 ";
    static const char32_t rare[] = {U'\\', U']', U'A', U'{', U'}', U'\n', 0, 0xE9, U'_', U'x'};
    WString s;
    const uint32_t length = rng_.Below(7);
    for (uint32_t k = 0; k < length; ++k) {
      s += rng_.Chance(10) ? rare[rng_.Below(sizeof rare / sizeof rare[0])]
                           : common[rng_.Below(sizeof common / sizeof common[0] - 1)];
    }
    return s;
  }

 private:
  template <size_t N>
  WString Pick(const char32_t* const (&items)[N]) {
    return items[rng_.Below(N)];
  }

  WString Literal() {
    static const char32_t* const literals[] = {U"a", U"b",  U"a", U"b", U"<", U">", U"0",
                                               U"-", U"天", U" ", U"A", U"]", U"}", U","};
    return Pick(literals);
  }

  WString Escape() {
    static const char32_t* const good[] = {U"\\.", U"\\*", U"\\\\", U"\\(", U"\\)", U"\\[",
                                           U"\\{", U"\\|", U"\\^",  U"\\$", U"\\+", U"\\?"};
    static const char32_t* const bad[] = {U"\\d", U"\\w", U"\\}", U"\\]", U"\\<",
                                          U"\\n", U"\\a", U"\\-", U"\\1"};
    return rng_.Chance(20) ? Pick(bad) : Pick(good);
  }

  WString BracketItem() {
    static const char32_t* const items[] = {
        U"a",         U"b",          U"0",     U"天",        U"-",         U"a-b",       U"0-9",
        U"a-z",       U"\\",         U"\\d",   U"]",         U"^",         U"[",         U"<->",
        U"[:alpha:]", U"[:digit:]",  U"[:w:]", U"[:ALPHA:]", U"[:space:]", U"[:punct:]", U"[:foo:]",
        U"[.a.]",     U"[.hyphen.]", U"[.-.]", U"[=a=]",     U"[=b=]",     U"b-a",       U"a-c-e",
        U"[.a.]-b",   U"-a",         U"_",     U" "};
    return Pick(items);
  }

  WString Bracket() {
    WString s = U"[";
    if (rng_.Chance(25)) s += U'^';
    const uint32_t n = rng_.Below(4);
    for (uint32_t k = 0; k < n; ++k) s += BracketItem();
    if (rng_.Chance(95)) s += U']';
    return s;
  }

  WString Count() { return WString(1, static_cast<WChar>(U'0' + rng_.Below(4))); }

  WString Quantifier() {
    switch (rng_.Below(8)) {
      case 0: return U"*";
      case 1: return U"+";
      case 2: return U"?";
      case 3: return U"{" + Count() + U"}";
      case 4: return U"{" + Count() + U",}";
      case 5:
        return rng_.Chance(80) ? U"{" + Count() + U"," + Count() + U"}" : U"{," + Count() + U"}";
      case 6: return U"*";
      default: return U"?";
    }
  }

  WString Atom(int depth) {
    const uint32_t pick = rng_.Below(100);
    if (pick < 45) return Literal();
    if (pick < 53) return U".";
    if (pick < 60) return Escape();
    if (pick < 72) return Bracket();
    if (pick < 77) return rng_.Chance(50) ? U"^" : U"$";
    if (depth >= 3) return Literal();
    return U"(" + Alternation(depth + 1) + U")";
  }

  WString Term(int depth) {
    WString term = Atom(depth);
    if (!rng_.Chance(30)) return term;
    // std's matcher tries every way an unbounded repeat of a group can
    // split a text among its iterations; over a group that itself repeats
    // without bound, or holds an empty group, that takes seconds even on
    // short texts. Such a group gets a bounded quantifier, and only single
    // atoms get stacked ones.
    const bool group = term.front() == U'(';
    const bool repeatsInside =
        group && (term.find_first_of(U"*+{") != WString::npos || term.find(U"()") != WString::npos);
    if (repeatsInside) {
      static const char32_t* const bounded[] = {U"?", U"{0,1}", U"{1,2}", U"{2}", U"{0}"};
      return term + Pick(bounded);
    }
    term += Quantifier();
    if (!group && rng_.Chance(15)) term += Quantifier();
    return term;
  }

  WString Sequence(int depth) {
    WString s;
    const uint32_t n = rng_.Below(4) + (depth == 0 ? 1 : 0);
    for (uint32_t k = 0; k < n; ++k) s += Term(depth);
    return s;
  }

  WString Alternation(int depth) {
    WString s = Sequence(depth);
    while (rng_.Chance(20)) s += U"|" + Sequence(depth);
    return s;
  }

  // Pieces of syntax thrown together, for what is accepted and refused.
  WString Soup() {
    static const char32_t* const pieces[] = {
        U"(",     U")",     U"[",       U"]",   U"{",   U"}",       U"*",
        U"+",     U"?",     U"|",       U"^",   U"$",   U".",       U"\\",
        U"-",     U"(?",    U"(?:",     U"[^",  U"[:",  U":]",      U"[:alpha:]",
        U"[.",    U".]",    U"[=",      U"=]",  U"{1",  U"{1,",     U"{1,2}",
        U"{2,1}", U"{,1}",  U",",       U"a",   U"b",   U"0",       U"天",
        U"<",     U">",     U"\\1",     U"\\d", U"\\.", U"\\{",     U"[.a.]",
        U"[=a=]", U"[.-.]", U"[:foo:]", U"a-z", U"z-a", U"${city}", U"x{city}"};
    WString s;
    const uint32_t n = 1 + rng_.Below(8);
    for (uint32_t k = 0; k < n; ++k) s += Pick(pieces);
    return s;
  }

  Rng rng_;
};

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_PARSER_RULE_SHAPES_H_
