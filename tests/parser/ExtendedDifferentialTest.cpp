// The intent-rule layer against std::wregex(extended) itself: the rules of
// the bundled configurations, a hand corpus of rule shapes, then many
// generated rules over a small alphabet. Acceptance (with std's error
// category) and the whole-text answer on every subject must agree, through
// the compiled translation and through the engine's rule cache, except for
// the differences docs/rules.md lists, each allowed below by name and only
// where its cause is present in the rule.
//
// Subjects stay short and generated repeat counts small, so that std's
// recursive matcher neither overflows the stack nor runs long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigJsonReader.h"
#include "parser/ExtendedOracle.h"
#include "support/CaptureOutput.h"

namespace lumen::testing {
namespace {

// --- The allow-list of documented differences -----------------------------

enum class Allowed {
  kNone,
  kRepeatCeiling,  // counts above 65,535 are refused (PCRE2 cannot express them)
  kNestingCap,     // more than 250 nested parentheses are refused
};

const char* Name(Allowed a) {
  switch (a) {
    case Allowed::kNone: return "none";
    case Allowed::kRepeatCeiling: return "RepeatCeiling";
    case Allowed::kNestingCap: return "NestingCap";
  }
  return "?";
}

// Whether a rule holds an interval count above 65,535, or more than 250
// parentheses open at once. A rough reading, good enough for any rule.
struct RuleTraits {
  bool hugeRepeat = false;
  bool deepNesting = false;
};

RuleTraits Inspect(WStringView rule) {
  RuleTraits traits;
  int depth = 0;
  bool inCount = false;
  uint64_t count = 0;
  for (size_t i = 0; i < rule.size(); ++i) {
    const WChar c = rule[i];
    if (inCount && c >= U'0' && c <= U'9') {
      count = std::min<uint64_t>(count * 10 + (c - U'0'), 1'000'000'000);
      if (count > 65'535) traits.hugeRepeat = true;
      continue;
    }
    inCount = c == U'{' || (inCount && c == U',');
    count = 0;
    if (c == U'\\') {
      ++i;
    } else if (c == U'(') {
      if (++depth > 250) traits.deepNesting = true;
    } else if (c == U')') {
      --depth;
    }
  }
  return traits;
}

Allowed Explain(WStringView rule, const RuleOutcome& reference, const RuleOutcome& layer) {
  const bool refusedForSize = reference.accepted && !layer.accepted &&
                              layer.error == static_cast<int>(regex::RegexErrorCode::kSpace);
  if (!refusedForSize) return Allowed::kNone;
  const RuleTraits traits = Inspect(rule);
  if (traits.hugeRepeat) return Allowed::kRepeatCeiling;
  if (traits.deepNesting) return Allowed::kNestingCap;
  return Allowed::kNone;
}

class DifferentialRun {
 public:
  void Check(WStringView rule, const std::vector<WString>& subjects) {
    ++rules_;
    cases_ += subjects.size();
    const RuleOutcome reference = RunStdRule(rule, subjects);
    if (!reference.accepted) ++rejected_;
    for (bool m : reference.matches) matched_ += m ? 1 : 0;
    bool consistent = true;
    const RuleOutcome compiled = RunCompiledRule(rule, subjects);
    const RuleOutcome cached = RunCachedRule(rule, subjects, &consistent);
    if (!consistent) Fail(rule, subjects, "cache", reference, cached, "an error that does not repeat");
    Compare(rule, subjects, "compiled", reference, compiled);
    Compare(rule, subjects, "cache", reference, cached);
  }

  void Report(const char* what, std::chrono::steady_clock::duration elapsed) const {
    std::cout << what << ": " << rules_ << " rules (" << rejected_ << " rejected by std), " << cases_
              << " cases (" << matched_ << " matched), "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms;";
    for (const auto& [why, count] : allowed_) std::cout << " " << Name(why) << "=" << count;
    std::cout << "\n";
    EXPECT_EQ(unexplained_, 0u);
  }

  size_t matched() const { return matched_; }

 private:
  void Compare(WStringView rule, const std::vector<WString>& subjects, const char* path,
               const RuleOutcome& reference, const RuleOutcome& layer) {
    if (reference == layer) return;
    const Allowed why = Explain(rule, reference, layer);
    ++allowed_[why];
    if (why == Allowed::kNone) Fail(rule, subjects, path, reference, layer, "");
  }

  void Fail(WStringView rule, const std::vector<WString>& subjects, const char* path,
            const RuleOutcome& reference, const RuleOutcome& layer, const char* note) {
    if (++unexplained_ > 40) return;
    std::string subjectList;
    for (const WString& s : subjects) subjectList += " \"" + Printable(s) + "\"";
    ADD_FAILURE() << "rule " << Printable(rule) << " (" << path << ") " << note
                  << "\n  subjects" << subjectList << "\n  std   " << Describe(reference)
                  << "\n  layer " << Describe(layer) << "\n  pcre2 " << TranslationOf(rule);
  }

  static std::string TranslationOf(WStringView rule) {
    try {
      return Printable(regex::CompiledRegex::CompileExtendedFullMatch(rule).pcre2Pattern());
    } catch (const regex::RegexError& e) {
      return e.what();
    }
  }

  size_t rules_ = 0;
  size_t cases_ = 0;
  size_t rejected_ = 0;
  size_t matched_ = 0;
  size_t unexplained_ = 0;
  std::map<Allowed, size_t> allowed_;
};

// Deterministic on every platform (std's distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// --- Rules of the bundled configurations ------------------------------------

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
      case U'.':
        *out += U'x';
        return;
      case U'^':
      case U'$':
        return;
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
      case U'{':
        ok_ = false;
        return;
      default:
        *out += c;
    }
  }

  WStringView rule_;
  Rng* rng_;
  bool ok_ = true;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<WString> BundledRules() {
  const std::string files[] = {
      std::string(LUMEN_REAL_DATA_DIR) + "/ha_en.config.json",
      std::string(LUMEN_REAL_DATA_DIR) + "/ha_zh-cn.config.json",
      std::string(LUMEN_REAL_DATA_DIR) + "/hwu64_en.config.json",
      std::string(LUMEN_EXAMPLES_DIR) + "/music_en.json",
      std::string(LUMEN_EXAMPLES_DIR) + "/weather_zh.json",
  };
  std::set<WString> rules;
  for (const std::string& file : files) {
    NluConfigPtr config;
    CaptureOutput([&] { config = ParseConfigJson(ReadFile(file)); });
    EXPECT_NE(config, nullptr) << file;
    if (!config) continue;
    for (const auto& [key, intent] : config->intentMap) {
      rules.insert(intent.regexRules.begin(), intent.regexRules.end());
    }
  }
  return {rules.begin(), rules.end()};
}

TEST(ExtendedDifferentialTest, RulesOfTheBundledConfigurations) {
  const std::vector<WString> rules = BundledRules();
  ASSERT_GT(rules.size(), 9000u);
  Rng rng(5);
  DifferentialRun run;
  size_t witnessed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const WString& rule : rules) {
    std::vector<WString> subjects;
    for (int k = 0; k < 2; ++k) {
      WString witness;
      if (!WitnessWriter(rule, &rng).Write(&witness)) break;
      subjects.push_back(witness);
      // Near misses: a character short, one too many, one changed.
      if (!witness.empty()) subjects.push_back(witness.substr(0, witness.size() - 1));
      subjects.push_back(witness + U" ");
      if (!witness.empty()) {
        WString changed = witness;
        changed[rng.Below(static_cast<uint32_t>(changed.size()))] = U'<';
        subjects.push_back(changed);
      }
    }
    if (!subjects.empty()) ++witnessed;
    subjects.push_back(WString(rule));
    subjects.push_back(U"");
    run.Check(rule, subjects);
  }
  run.Report("bundled rules", std::chrono::steady_clock::now() - start);
  // The witnesses must really exercise matching, not only refusals.
  EXPECT_GT(witnessed, rules.size() * 9 / 10);
  EXPECT_GT(run.matched(), rules.size());
}

// --- Hand corpus of rule shapes ---------------------------------------------

const std::vector<WString>& HandSubjects() {
  static const std::vector<WString> subjects = {
      U"",        U"a",          U"aa",        U"aaa",      U"b",        U"ab",
      U"A",       U"-",          U"\\",        U"d",        U"\\d",      U"]",
      U"<a>",     U"<city>",     U"x{city}",   U"${city}",  U"{",        U"}",
      U"a{,2}",   U"[",          U"c",         U"e",        U"0",        U" ",
      U"\t",      U"\n",         U"\x7F",      WString(1, 0), U"a" + WString(1, 0),
      U"天",      U"é",          U"_",         U"\U0001F600", U"\U0001F600\U0001F601",
      U"play <song> by <artist>",  U"<city>的天气",
  };
  return subjects;
}

TEST(ExtendedDifferentialTest, CorpusOfRuleShapes) {
  // Nested groups: plain ones leave no parentheses in the translation,
  // alternations do (and past 250 levels are refused).
  const WString deep = WString(251, U'(') + U"a" + WString(251, U')');
  WString deepAlternation = WString(251, U'(') + U"a";
  for (int k = 0; k < 251; ++k) deepAlternation += U"|b)";
  const WString nul(1, 0);
  const std::vector<WString> corpus = {
      // refused by std
      U"[", U"${city}", U"x{city}", U"a{,2}", U"[a-c-e]", U"(?:a)", U"(?i)a", U"(*UTF)a",
      U"(", U")", U"a)", U"(a", U"*a", U"+a", U"?a", U"{1}a", U"a|*b", U"(*a)", U"^*", U"$+",
      U"a{2,1}", U"a{", U"a{1", U"a{1,", U"a{1,2", U"a{x}", U"a{1,x}", U"a{}", U"{", U"}{",
      U"\\", U"a\\", U"\\d", U"\\w", U"\\s", U"\\}", U"\\]", U"\\<", U"\\>", U"\\n", U"\\t",
      U"\\1", U"(a)\\1", U"\\a", U"\\-", U"a" + nul, nul, U"[z-a]", U"[a-[:digit:]]",
      U"[[:digit:]-z]", U"[[:word:]]", U"[[:foo:]]", U"[[:alpha:]", U"[[:alpha]", U"[[:", U"[[.",
      U"[[.-.]]", U"[[.0.]]", U"[[.ab.]]", U"[[=ab=]]", U"[[=-=]]", U"[a-", U"[a-c-", U"[]",
      U"[^]", U"[a", U"[\\]", U"a{1}{", U"a**{",
      // brackets std accepts
      U"[\\d]", U"[\\]]", U"[a\\-z]", U"[]a]", U"[^]a]", U"[]-a]", U"[-a]", U"[a-]", U"[--a]",
      U"[!--]", U"[a-a]", U"[^a]", U"[^-]", U"[a^]", U"[[]", U"[[a]", U"[a[]", U"[.]", U"[*+?{]",
      U"[<>]", U"[[:alpha:]]", U"[[:alnum:]]", U"[[:blank:]]", U"[[:cntrl:]]", U"[[:digit:]]",
      U"[[:graph:]]", U"[[:lower:]]", U"[[:print:]]", U"[[:punct:]]", U"[[:space:]]",
      U"[[:upper:]]", U"[[:xdigit:]]", U"[[:d:]]", U"[[:w:]]", U"[[:s:]]", U"[[:ALPHA:]]",
      U"[[:Digit:]]", U"[^[:alpha:]]", U"[[:alpha:][:digit:]]", U"[[:alpha:]-]", U"[[.a.]]",
      U"[[.hyphen.]]", U"[[.space.]]", U"[[.NUL.]]", U"[[.backslash.]]", U"[[.a.]-c]",
      U"[[.hyphen.]-a]", U"[a-[.c.]]", U"[[=a=]]", U"[[=A=]]", U"[[=e=]]", U"[[=space=]]",
      U"[^[=a=]]", U"[" + nul + U"]", U"[^" + nul + U"]", U"[天]", U"[一-龥]", U"[^天]",
      U"[\U0001F600-\U0001F602]+", U"\U0001F600.?", U"[^\U0001F600]",
      // ordinary characters and assertions
      U"<a>", U"<city>", U"<city>的天气", U"a}", U"}", U"]", U"a]", U",", U"\\{city}", U"\\$\\{city}",
      U"\\.", U"\\*", U"\\\\", U"\\(\\)", U"\\[", U"\\|", U"\\^", U"\\$", U"\\+", U"\\?", U".",
      U"..", U".*", U"a.", U"^a$", U"^", U"$", U"^$", U"a^", U"$a", U"a^b", U"a$b", U"(^a)",
      U"(a$)", U"^^a", U"a$$", U"(^)*a",
      // intervals
      U"a{0}", U"a{1}", U"a{2}", U"a{2,}", U"a{0,}", U"a{1,3}", U"a{0,1}", U"a{3,3}", U"(ab){2}",
      U"(a|b){2}", U"a{0}b", U"(a){0}", U"a{01}", U"a{002,003}", U"a{4294967297}",
      U"a{4294967295}", U"a{2147483648,}", U"a{65535}", U"a{65536}", U"a{99990}", U"a{0,49997}",
      U"(ab){30000}", deep, deepAlternation,
      // stacked quantifiers
      U"a**", U"a*+", U"a+*", U"a*?", U"a?*", U"a??", U"a++", U"a+?", U"a{1,2}{2}", U"a{2}{2}",
      U"a{0}*", U"a*{2}", U"a?{2}", U"(a*)*", U"(a*)+", U"(a|b)*+", U".*[0-9]*", U"a*[b]*",
      U"a*+a", U"a?+a",
      // alternation and groups
      U"a|b", U"a||b", U"a|", U"|a", U"|", U"()", U"(|)", U"(a|)", U"(|a)b", U"((a))", U"(a)(b)",
      U"a|b|c", U"(a|ab)(c|bcd)", U"(play|start) <song>", U"play <song>( by <artist>)?",
      U"(<area>(的)?)?<city>",
  };
  DifferentialRun run;
  const auto start = std::chrono::steady_clock::now();
  for (const WString& rule : corpus) run.Check(rule, HandSubjects());
  run.Report("corpus", std::chrono::steady_clock::now() - start);
}

// std refuses a rule whose automaton needs more than 100,000 states, and an
// interval copies its operand once per repeat: each shape here is taken at
// the largest count std accepts on this machine and one more. Acceptance
// only: std's recursive matcher overflows the stack on automata this large.
TEST(ExtendedDifferentialTest, StateLimitBoundaries) {
  const struct {
    const char* before;
    int lastAccepted;
    const char* after;
  } shapes[] = {
      {"(ab){", 19997, "}"},      {"(a|b){", 12498, "}"},     {"[ab]{0,", 49996, "}"},
      {"(a{2}){", 14283, "}"},    {"((a)){", 14283, "}"},     {"a*{", 49996, "}"},
      {"(a|b|c){1,", 7691, "}"},  {"a?{", 33330, "}"},        {"(a*)*{", 16664, "}"},
      {"x(a){", 24996, ",}"},     {"a{2}{", 24997, "}"},      {"(a){0,", 19998, "}"},
      {"a+{", 49995, ",}"},
  };
  for (const auto& shape : shapes) {
    for (int count : {shape.lastAccepted, shape.lastAccepted + 1}) {
      const std::string rule = shape.before + std::to_string(count) + shape.after;
      const WString wide(rule.begin(), rule.end());
      const RuleOutcome reference = RunStdRule(wide, {});
      EXPECT_EQ(reference.accepted, count == shape.lastAccepted) << rule;
      EXPECT_EQ(RunCompiledRule(wide, {}), reference) << rule;
    }
  }
}

// --- Generated rules ---------------------------------------------------------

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
    static const char32_t* const literals[] = {U"a", U"b", U"a", U"b", U"<", U">", U"0", U"-",
                                              U"天", U" ", U"A", U"]", U"}", U","};
    return Pick(literals);
  }

  WString Escape() {
    static const char32_t* const good[] = {U"\\.", U"\\*", U"\\\\", U"\\(", U"\\)", U"\\[",
                                          U"\\{", U"\\|", U"\\^", U"\\$", U"\\+", U"\\?"};
    static const char32_t* const bad[] = {U"\\d", U"\\w", U"\\}", U"\\]", U"\\<",
                                         U"\\n", U"\\a", U"\\-", U"\\1"};
    return rng_.Chance(20) ? Pick(bad) : Pick(good);
  }

  WString BracketItem() {
    static const char32_t* const items[] = {
        U"a", U"b", U"0", U"天", U"-", U"a-b", U"0-9", U"a-z", U"\\", U"\\d", U"]", U"^", U"[",
        U"<->", U"[:alpha:]", U"[:digit:]", U"[:w:]", U"[:ALPHA:]", U"[:space:]", U"[:punct:]",
        U"[:foo:]", U"[.a.]", U"[.hyphen.]", U"[.-.]", U"[=a=]", U"[=b=]", U"b-a", U"a-c-e",
        U"[.a.]-b", U"-a", U"_", U" "};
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
      case 5: return rng_.Chance(80) ? U"{" + Count() + U"," + Count() + U"}" : U"{," + Count() + U"}";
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
        U"(", U")", U"[", U"]", U"{", U"}", U"*", U"+", U"?", U"|", U"^", U"$", U".", U"\\",
        U"-", U"(?", U"(?:", U"[^", U"[:", U":]", U"[:alpha:]", U"[.", U".]", U"[=", U"=]",
        U"{1", U"{1,", U"{1,2}", U"{2,1}", U"{,1}", U",", U"a", U"b", U"0", U"天", U"<", U">",
        U"\\1", U"\\d", U"\\.", U"\\{", U"[.a.]", U"[=a=]", U"[.-.]", U"[:foo:]", U"a-z", U"z-a",
        U"${city}", U"x{city}"};
    WString s;
    const uint32_t n = 1 + rng_.Below(8);
    for (uint32_t k = 0; k < n; ++k) s += Pick(pieces);
    return s;
  }

  Rng rng_;
};

TEST(ExtendedDifferentialTest, GeneratedRules) {
  constexpr uint64_t kSeeds = 24;
  constexpr int kRulesPerSeed = 1500;
  constexpr int kSubjectsPerRule = 4;
  Rng witnessRng(9);
  DifferentialRun run;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    RuleGenerator generator(seed);
    for (int k = 0; k < kRulesPerSeed; ++k) {
      const WString rule = generator.Rule();
      std::vector<WString> subjects;
      for (int s = 0; s < kSubjectsPerRule; ++s) subjects.push_back(generator.Subject());
      WString witness;
      // Longer texts would let std's matcher run long on nested repeats.
      if (WitnessWriter(rule, &witnessRng).Write(&witness) && witness.size() <= 8) {
        subjects.push_back(witness);
        subjects.push_back(witness + U"a");
      }
      run.Check(rule, subjects);
    }
  }
  run.Report("generated", std::chrono::steady_clock::now() - start);
}

}  // namespace
}  // namespace lumen::testing
