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
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "parser/ExtendedOracle.h"
#include "parser/RuleShapes.h"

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
    if (!consistent)
      Fail(rule, subjects, "cache", reference, cached, "an error that does not repeat");
    Compare(rule, subjects, "compiled", reference, compiled);
    Compare(rule, subjects, "cache", reference, cached);
  }

  void Report(const char* what, std::chrono::steady_clock::duration elapsed) const {
    std::cout << what << ": " << rules_ << " rules (" << rejected_ << " rejected by std), "
              << cases_ << " cases (" << matched_ << " matched), "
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
    ADD_FAILURE() << "rule " << Printable(rule) << " (" << path << ") " << note << "\n  subjects"
                  << subjectList << "\n  std   " << Describe(reference) << "\n  layer "
                  << Describe(layer) << "\n  pcre2 " << TranslationOf(rule);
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

// --- Rules of the bundled configurations ------------------------------------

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
      U"",
      U"a",
      U"aa",
      U"aaa",
      U"b",
      U"ab",
      U"A",
      U"-",
      U"\\",
      U"d",
      U"\\d",
      U"]",
      U"<a>",
      U"<city>",
      U"x{city}",
      U"${city}",
      U"{",
      U"}",
      U"a{,2}",
      U"[",
      U"c",
      U"e",
      U"0",
      U" ",
      U"\t",
      U"\n",
      U"\x7F",
      WString(1, 0),
      U"a" + WString(1, 0),
      U"天",
      U"é",
      U"_",
      U"\U0001F600",
      U"\U0001F600\U0001F601",
      U"play <song> by <artist>",
      U"<city>的天气",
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
      U"[",
      U"${city}",
      U"x{city}",
      U"a{,2}",
      U"[a-c-e]",
      U"(?:a)",
      U"(?i)a",
      U"(*UTF)a",
      U"(",
      U")",
      U"a)",
      U"(a",
      U"*a",
      U"+a",
      U"?a",
      U"{1}a",
      U"a|*b",
      U"(*a)",
      U"^*",
      U"$+",
      U"a{2,1}",
      U"a{",
      U"a{1",
      U"a{1,",
      U"a{1,2",
      U"a{x}",
      U"a{1,x}",
      U"a{}",
      U"{",
      U"}{",
      U"\\",
      U"a\\",
      U"\\d",
      U"\\w",
      U"\\s",
      U"\\}",
      U"\\]",
      U"\\<",
      U"\\>",
      U"\\n",
      U"\\t",
      U"\\1",
      U"(a)\\1",
      U"\\a",
      U"\\-",
      U"\\天",
      U"\\ ",
      U"\\,",
      U"\\" + nul,
      U"a" + nul,
      nul,
      U"[z-a]",
      U"[a-[:digit:]]",
      U"[[:digit:]-z]",
      U"[[:word:]]",
      U"[[:foo:]]",
      U"[[:alpha:]",
      U"[[:alpha]",
      U"[[:",
      U"[[.",
      U"[[.-.]]",
      U"[[.0.]]",
      U"[[.ab.]]",
      U"[[=ab=]]",
      U"[[=-=]]",
      U"[a-",
      U"[a-c-",
      U"[]",
      U"[^]",
      U"[a",
      U"[\\]",
      U"a{1}{",
      U"a**{",
      // brackets std accepts
      U"[\\d]",
      U"[\\]]",
      U"[a\\-z]",
      U"[]a]",
      U"[^]a]",
      U"[]-a]",
      U"[-a]",
      U"[a-]",
      U"[--a]",
      U"[!--]",
      U"[a-a]",
      U"[^a]",
      U"[^-]",
      U"[a^]",
      U"[[]",
      U"[[a]",
      U"[a[]",
      U"[.]",
      U"[*+?{]",
      U"[<>]",
      U"[[:alpha:]]",
      U"[[:alnum:]]",
      U"[[:blank:]]",
      U"[[:cntrl:]]",
      U"[[:digit:]]",
      U"[[:graph:]]",
      U"[[:lower:]]",
      U"[[:print:]]",
      U"[[:punct:]]",
      U"[[:space:]]",
      U"[[:upper:]]",
      U"[[:xdigit:]]",
      U"[[:d:]]",
      U"[[:w:]]",
      U"[[:s:]]",
      U"[[:ALPHA:]]",
      U"[[:Digit:]]",
      U"[^[:alpha:]]",
      U"[[:alpha:][:digit:]]",
      U"[[:alpha:]-]",
      U"[[.a.]]",
      U"[[.hyphen.]]",
      U"[[.space.]]",
      U"[[.NUL.]]",
      U"[[.backslash.]]",
      U"[[.a.]-c]",
      U"[[.hyphen.]-a]",
      U"[a-[.c.]]",
      U"[[=a=]]",
      U"[[=A=]]",
      U"[[=e=]]",
      U"[[=space=]]",
      U"[^[=a=]]",
      U"[" + nul + U"]",
      U"[^" + nul + U"]",
      U"[天]",
      U"[一-龥]",
      U"[^天]",
      U"[\U0001F600-\U0001F602]+",
      U"\U0001F600.?",
      U"[^\U0001F600]",
      // ordinary characters and assertions
      U"<a>",
      U"<city>",
      U"<city>的天气",
      U"a}",
      U"}",
      U"]",
      U"a]",
      U",",
      U"\\{city}",
      U"\\$\\{city}",
      U"\\.",
      U"\\*",
      U"\\\\",
      U"\\(\\)",
      U"\\[",
      U"\\|",
      U"\\^",
      U"\\$",
      U"\\+",
      U"\\?",
      U".",
      U"..",
      U".*",
      U"a.",
      U"^a$",
      U"^",
      U"$",
      U"^$",
      U"a^",
      U"$a",
      U"a^b",
      U"a$b",
      U"(^a)",
      U"(a$)",
      U"^^a",
      U"a$$",
      U"(^)*a",
      // intervals
      U"a{0}",
      U"a{1}",
      U"a{2}",
      U"a{2,}",
      U"a{0,}",
      U"a{1,3}",
      U"a{0,1}",
      U"a{3,3}",
      U"(ab){2}",
      U"(a|b){2}",
      U"a{0}b",
      U"(a){0}",
      U"a{01}",
      U"a{002,003}",
      U"a{4294967297}",
      U"a{4294967295}",
      U"a{2147483648,}",
      U"a{65535}",
      U"a{65536}",
      U"a{99990}",
      U"a{0,49997}",
      U"(ab){30000}",
      deep,
      deepAlternation,
      // long rules: past the cache's plain-text shortcut, and near std's limit
      WString(5000, U'a'),
      WString(40000, U'b') + U".",
      WString(49990, U'a') + U"a?",
      // stacked quantifiers
      U"a**",
      U"a*+",
      U"a+*",
      U"a*?",
      U"a?*",
      U"a??",
      U"a++",
      U"a+?",
      U"a{1,2}{2}",
      U"a{2}{2}",
      U"a{0}*",
      U"a*{2}",
      U"a?{2}",
      U"(a*)*",
      U"(a*)+",
      U"(a|b)*+",
      U".*[0-9]*",
      U"a*[b]*",
      U"a*+a",
      U"a?+a",
      // alternation and groups
      U"a|b",
      U"a||b",
      U"a|",
      U"|a",
      U"|",
      U"()",
      U"(|)",
      U"(a|)",
      U"(|a)b",
      U"((a))",
      U"(a)(b)",
      U"a|b|c",
      U"(a|ab)(c|bcd)",
      U"(play|start) <song>",
      U"play <song>( by <artist>)?",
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
      {"(ab){", 19997, "}"},     {"(a|b){", 12498, "}"}, {"[ab]{0,", 49996, "}"},
      {"(a{2}){", 14283, "}"},   {"((a)){", 14283, "}"}, {"a*{", 49996, "}"},
      {"(a|b|c){1,", 7691, "}"}, {"a?{", 33330, "}"},    {"(a*)*{", 16664, "}"},
      {"x(a){", 24996, ",}"},    {"a{2}{", 24997, "}"},  {"(a){0,", 19998, "}"},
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
