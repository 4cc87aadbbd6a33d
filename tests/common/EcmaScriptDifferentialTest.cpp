// The ECMAScript translation against std::wregex itself: a corpus of the
// patterns vocabularies really use, then many generated patterns over a
// small alphabet. Acceptance (with the error category) and every match of
// the iterated search, capture groups included, must agree, except for the
// documented differences of docs/patterns.md, each allowed below by name
// and only where its cause is present in the pattern.
//
// Subjects stay short and generated repeat counts small, so that std's
// backtracking neither recurses deeply nor runs long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/EcmaScriptOracle.h"
#include "support/Rng.h"

namespace lumen::regex::testing {
namespace {

// --- What a pattern contains, for the allow-list ---------------------------

struct PatternTraits {
  bool controlEscape = false;       // \c followed by an ASCII letter
  bool anchorInLookahead = false;   // ^, \b or \B inside (?= ) or (?! )
  bool captureInLookahead = false;  // a capture group inside a lookahead
  bool backreference = false;
  bool hugeRepeat = false;   // a repeat count above 65,535
  bool deepNesting = false;  // more than 250 open parentheses
};

bool IsLetter(WChar c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// A rough lexer: good enough to find the constructs above in any pattern,
// well formed or not.
PatternTraits Inspect(WStringView p) {
  PatternTraits traits;
  std::vector<bool> lookahead;  // per open group
  int lookaheadDepth = 0;
  bool inBracket = false;
  uint64_t count = 0;
  bool inCount = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const WChar c = p[i];
    if (c == U'\\' && i + 1 < p.size()) {
      const WChar e = p[i + 1];
      if (e == U'c' && i + 2 < p.size() && IsLetter(p[i + 2])) traits.controlEscape = true;
      if (!inBracket && lookaheadDepth > 0 && (e == U'b' || e == U'B'))
        traits.anchorInLookahead = true;
      if (!inBracket && e >= U'1' && e <= U'9') traits.backreference = true;
      ++i;
      continue;
    }
    if (inBracket) {
      if (c == U'[' && i + 1 < p.size() &&
          (p[i + 1] == U':' || p[i + 1] == U'.' || p[i + 1] == U'=')) {
        const WChar d = p[i + 1];
        for (size_t k = i + 2; k + 1 < p.size(); ++k) {
          if (p[k] == d && p[k + 1] == U']') {
            i = k + 1;
            break;
          }
        }
      } else if (c == U']') {
        inBracket = false;
      }
      continue;
    }
    if (inCount) {
      if (c >= U'0' && c <= U'9') {
        count = count * 10 + (c - U'0');
        if (count > 65'535) traits.hugeRepeat = true;
        if (count > 1'000'000'000) count = 1'000'000'000;
        continue;
      }
      count = 0;
      inCount = c == U',';
      if (inCount) continue;
    }
    switch (c) {
      case U'[':
        inBracket = true;
        if (i + 1 < p.size() && p[i + 1] == U'^') ++i;
        if (i + 1 < p.size() && p[i + 1] == U']') ++i;  // [] or [^]: closed at once
        if (p[i] == U']') inBracket = false;
        break;
      case U'{':
        inCount = true;
        count = 0;
        break;
      case U'(': {
        const bool ahead =
            i + 2 < p.size() && p[i + 1] == U'?' && (p[i + 2] == U'=' || p[i + 2] == U'!');
        const bool plain = i + 1 < p.size() && p[i + 1] == U'?';
        if (!plain && lookaheadDepth > 0) traits.captureInLookahead = true;
        lookahead.push_back(ahead);
        if (ahead) ++lookaheadDepth;
        if (lookahead.size() > 250) traits.deepNesting = true;
        break;
      }
      case U')':
        if (!lookahead.empty()) {
          if (lookahead.back()) --lookaheadDepth;
          lookahead.pop_back();
        }
        break;
      case U'^':
        if (lookaheadDepth > 0) traits.anchorInLookahead = true;
        break;
      default: break;
    }
  }
  return traits;
}

// The pattern with every \c<letter> written as the \xhh escape of its
// control character: what the layer means by it, in a form std reads the
// same way.
WString SpellOutControlEscapes(WStringView p) {
  WString out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != U'\\' || i + 1 >= p.size()) {
      out += p[i];
      continue;
    }
    if (p[i + 1] == U'c' && i + 2 < p.size() && IsLetter(p[i + 2])) {
      static const char kHex[] = "0123456789abcdef";
      const unsigned code = static_cast<unsigned>(p[i + 2]) % 32;
      out += U"\\x";
      out += static_cast<WChar>(kHex[code / 16]);
      out += static_cast<WChar>(kHex[code % 16]);
      i += 2;
      continue;
    }
    out += p[i];
    out += p[i + 1];
    ++i;
  }
  return out;
}

// --- The allow-list of documented differences -----------------------------

enum class Allowed {
  kNone,
  kControlEscape,         // \cX (X a letter) is the control character, not X
  kLookaheadAnchor,       // std treats a lookahead's start as the text's start
  kLookaheadCaptureLeak,  // std keeps captures made inside a lookahead
  kRepeatCeiling,         // counts above 65,535 are refused
  kNestingCap,            // more than 250 nested parentheses are refused
};

const char* Name(Allowed a) {
  switch (a) {
    case Allowed::kNone: return "none";
    case Allowed::kControlEscape: return "ControlEscape";
    case Allowed::kLookaheadAnchor: return "LookaheadAnchor";
    case Allowed::kLookaheadCaptureLeak: return "LookaheadCaptureLeak";
    case Allowed::kRepeatCeiling: return "RepeatCeiling";
    case Allowed::kNestingCap: return "NestingCap";
  }
  return "?";
}

using MatchList = std::vector<Match>;

bool SameWholeMatches(const MatchList& a, const MatchList& b) {
  if (a.size() != b.size()) return false;
  for (size_t m = 0; m < a.size(); ++m) {
    if (a[m].start != b[m].start || a[m].end != b[m].end) return false;
  }
  return true;
}

// std's lookahead quirk acts only in the first attempt of a search, the one
// at the search's own start. So the first match on which std and the layer
// disagree must start there on at least one side.
bool FirstDifferenceAtSearchStart(const MatchList& a, const MatchList& b) {
  long searchStart = 0;
  for (size_t k = 0; k < a.size() || k < b.size(); ++k) {
    const bool haveA = k < a.size();
    const bool haveB = k < b.size();
    if (haveA && haveB && a[k] == b[k]) {
      searchStart = a[k].end == a[k].start ? a[k].end + 1 : a[k].end;
      continue;
    }
    return (haveA && a[k].start == searchStart) || (haveB && b[k].start == searchStart);
  }
  return true;
}

// The lookahead difference that explains one subject's matches, or kNone.
Allowed ExplainSubject(const PatternTraits& t, const MatchList& reference,
                       const MatchList& engine) {
  if (t.anchorInLookahead && FirstDifferenceAtSearchStart(reference, engine)) {
    return Allowed::kLookaheadAnchor;
  }
  if (t.captureInLookahead && (t.backreference || SameWholeMatches(reference, engine))) {
    return Allowed::kLookaheadCaptureLeak;
  }
  return Allowed::kNone;
}

// Which documented difference explains std and the layer disagreeing on
// this pattern, or kNone. A \cX difference is confirmed by giving std the
// control character spelled as \xhh: it must then agree with the layer
// (or differ only for another listed reason).
Allowed Explain(WStringView pattern, const std::vector<WString>& subjects, Outcome reference,
                const Outcome& engine) {
  const PatternTraits t = Inspect(pattern);
  if (t.controlEscape) {
    reference = RunStd(SpellOutControlEscapes(pattern), subjects);
    if (reference == engine) return Allowed::kControlEscape;
  }
  if (reference.accepted != engine.accepted || reference.error != engine.error) {
    const bool refusedForSize = reference.accepted && !engine.accepted &&
                                engine.error == static_cast<int>(RegexErrorCode::kSpace);
    if (refusedForSize && t.hugeRepeat) return Allowed::kRepeatCeiling;
    if (refusedForSize && t.deepNesting) return Allowed::kNestingCap;
    return Allowed::kNone;
  }
  // Every subject that differs must be explained; the first names the case.
  Allowed first = Allowed::kNone;
  for (size_t s = 0; s < reference.matches.size(); ++s) {
    if (reference.matches[s] == engine.matches[s]) continue;
    const Allowed why = ExplainSubject(t, reference.matches[s], engine.matches[s]);
    if (why == Allowed::kNone) return Allowed::kNone;
    if (first == Allowed::kNone) first = why;
  }
  return first;
}

class DifferentialRun {
 public:
  void Check(WStringView pattern, const std::vector<WString>& subjects) {
    ++patterns_;
    cases_ += subjects.size();
    const Outcome reference = RunStd(pattern, subjects);
    const Outcome engine = RunEngine(pattern, subjects);
    if (reference == engine) return;
    const Allowed why = Explain(pattern, subjects, reference, engine);
    ++allowed_[why];
    if (why != Allowed::kNone) return;
    if (++unexplained_ <= 40) {
      std::string subjectList;
      for (const WString& s : subjects) subjectList += " \"" + Printable(s) + "\"";
      ADD_FAILURE() << "pattern " << Printable(pattern) << "\n  subjects" << subjectList
                    << "\n  std   " << Describe(reference) << "\n  layer " << Describe(engine)
                    << "\n  pcre2 " << TranslationOf(pattern);
    }
  }

  void Report(const char* what, std::chrono::steady_clock::duration elapsed) const {
    std::cout << what << ": " << patterns_ << " patterns, " << cases_ << " cases, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms;";
    for (const auto& [why, count] : allowed_) std::cout << " " << Name(why) << "=" << count;
    std::cout << "\n";
    EXPECT_EQ(unexplained_, 0u);
  }

 private:
  static std::string TranslationOf(WStringView pattern) {
    try {
      return Printable(TranslateEcmaScript(pattern));
    } catch (const RegexError& e) {
      return e.what();
    }
  }

  size_t patterns_ = 0;
  size_t cases_ = 0;
  size_t unexplained_ = 0;
  std::map<Allowed, size_t> allowed_;
};

// --- Corpus -----------------------------------------------------------------

const std::vector<WString>& Queries() {
  static const std::vector<WString> queries = {
      U"明天上午8点半提醒我给John打电话,订3张去北京的票price 12.5元吧!",
      U"3个和12个",
      U"天气",
      U"123",
      U"hello world_1 中文 café",
      U"2023年10月1日 10:30 周五 下午3点20分",
      U"aab aaa ab b",
      U"",
      U"a\r\nb\u2028c\u2029d\u0085e",
      U"要不要 不要 要",
      U"13812345678 me@x.com ${city}",
      U"abab,ABAB,-_-[x]{y}",
  };
  return queries;
}

TEST(EcmaScriptDifferentialTest, CorpusOfVocabularyPatterns) {
  const WString deep = WString(260, U'(') + U"a" + WString(260, U')');
  const std::vector<WString> corpus = {
      // numbers, times, dates, counters
      U"\\d+",
      U"[0-9]+",
      U"\\d+(\\.\\d+)?",
      U"\\d+(\\.\\d+)?元",
      U"[0-9]+点(半|[0-9]+分)?",
      U"\\d{1,2}:\\d{2}",
      U"\\d{4}年\\d{1,2}月\\d{1,2}[日号]",
      U"(\\d+)\\s*(个|只|张)",
      U"[一二三四五六七八九十百千万两]+",
      U"1[3-9]\\d{9}",
      U"[\\w.]+@\\w+\\.\\w+",
      U"(?:周|星期)[一二三四五六日天]",
      U"(上午|下午|晚上)?\\d+点",
      U"\\d+(?=元)",
      U"\\d+(?!个)",
      // Chinese ranges and alternations
      U"[\\u4e00-\\u9fa5]+",
      U"[\\u4e00-\\u9fa5]{2,4}",
      U"(明天|后天|今天)(上午|下午)?",
      U"天|天气",
      U"天气|天",
      U"北京|上海|广州",
      U"(?!不)要",
      U"不?要",
      U"[^\\u4e00-\\u9fa5]+",
      // anchors and word boundaries
      U"^\\d",
      U"^\\d+$",
      U"\\d$",
      U"^",
      U"$",
      U"^$",
      U"\\b\\w+\\b",
      U"\\bab\\b",
      U"\\B\\w",
      U"\\b",
      U"\\B",
      U"^(hello|hi)\\b",
      U"\\w+$",
      U"(?:^|,)\\w+",
      // classes
      U"\\s+",
      U"\\S+",
      U"\\W+",
      U"\\D+",
      U"[^\\s]+",
      U"[\\s\\S]",
      U"[\\w-]+",
      U"[[:digit:]]+",
      U"[[:alpha:][:digit:]]+",
      U"[[:w:]]+",
      U"[[:ALPHA:]]+",
      U"[^[:space:]]+",
      U"[[:punct:]]",
      U"[[=a=]]+",
      U"[[.hyphen.]_]+",
      U"[[.space.]-a]+",
      U"[\\D[:digit:]]",
      U"[\\W[:alpha:]]",
      U"[a-c-e]+",
      U"[-a]",
      U"[a-]",
      U"[]",
      U"[^]",
      U"[]a]",
      U"[^]a]",
      U"[\\]]",
      U"[\\b]",
      U".",
      U".+",
      U".*",
      U".*?",
      U"a.c",
      U"[.]",
      U"\\.",
      U"\\u2028|\\r",
      U"[\\r\\n]+",
      // escapes
      U"\\x41",
      U"\\u5929",
      U"\\0",
      U"\\01",
      U"\\t\\n\\v\\f\\r",
      U"\\a\\e\\q",
      U"\\-\\_\\{\\}",
      U"\\$\\{city\\}",
      U"\\cJ",
      U"a\\c",
      U"\\c1",
      // repeats, stacked quantifiers, empty matches
      U"a*",
      U"a+",
      U"a?",
      U"a*?",
      U"a+?",
      U"a??",
      U"a{2}",
      U"a{2,}",
      U"a{1,2}",
      U"a{0}",
      U"(a){0}",
      U"(?:x|(?=0)){0}",
      U"a**",
      U"a*+a",
      U"a?+a",
      U"a{2}{2}",
      U"a{1,2}{3}",
      U"a*??",
      U"(?:)",
      U"()",
      U"(|a)",
      U"(a|)",
      U"x?",
      U"(a*)*",
      U"(a*)+b",
      U"(?:a|b)*?b",
      U"a|",
      U"a{4294967297}",
      U"a{4294967295}",
      U"a{4294967295,1}",
      U"a{2147483648,}",
      // groups and back-references
      U"(\\w)\\1",
      U"(a)?b\\1",
      U"(a)|\\1b",
      U"((a)|b)\\1",
      U"(?:(a)|b)+\\1",
      U"(a)(b)\\2\\1",
      U"(?=(a))a\\1",
      U"(?!(a))\\w",
      U"(a)\\10",
      U"(a|ab)(c|bcd)(d*)",
      U"(?=a)b*a",
      U"(?=天)1*天",
      U"(?=\\d)\\D*\\d",
      U"(?=天气)天",
      // lookahead quirks of std (allowed: LookaheadAnchor / LookaheadCaptureLeak)
      U"a(?=^b)",
      U"a(?=\\bb)",
      U"a(?=\\Bb)",
      U"(?:a)(?!^)",
      U"(?!())|\\S",
      U"(?=())]|(\\1\\*?)",
      // size limits
      U"a{65535}",
      U"a{65536}",
      U"a{99993}",
      U"a{99994}",
      U"(ab){30000}",
      U"a{0,49996}",
      U"a{0,49997}",
      deep,
      // refused patterns
      U"[",
      U"(",
      U")",
      U"a)",
      U"*a",
      U"+",
      U"?",
      U"{1}",
      U"a|*",
      U"^*",
      U"$+",
      U"\\b*",
      U"(?=a)*",
      U"a{2,1}",
      U"a{",
      U"a{1",
      U"a{1,",
      U"a{,2}",
      U"x{city}",
      U"${city}",
      U"\\",
      U"\\x4",
      U"\\u12",
      U"\\x{41}",
      U"\\u{41}",
      U"\\1(a)",
      U"(a\\1)",
      U"\\2",
      U"[\\1]",
      U"[\\B]",
      U"[z-a]",
      U"[a-\\d]",
      U"[\\d-z]",
      U"[[:word:]]",
      U"[[:alpha:]",
      U"[[:alpha]",
      U"[[.-.]]",
      U"[[.a.]-[.c.]]",
      U"[a-",
      U"[a-c-",
      U"[\\d-",
      U"(?i)a",
      U"(?<n>a)",
      U"(?<=a)b",
      U"(*CR)a",
      U"(?#x)",
      U"(?>a)",
      U"(?P<n>a)",
      U"\\p{L}",
      // which fault std reports: its scanner reads the next token before the
      // parser checks the current one
      U"\\1\\",
      U"\\1(?",
      U"\\1\\x4",
      U"[b-a\\",
      U"[b-a[:x",
      U"[[:foo:]\\",
      U"[[.-.][:",
      U"[[=a=]-[",
      U"[[:a:b:]]",
      U"a{2,1}?\\",
      U"a{2,1}(?",
      U"a{99994}\\",
      U"a{70000}\\",
      U"a{1,,",
      U"a{1,2,",
      U"a{1,2{",
      U"a{1x}",
      U"\\c",
      U"\\c\\",
      U"[\\c\\]",
      U"[\\c",
      U"\\c1",
      U"[\\cA-1]",
      U"[\\b-\\cA]",
  };
  DifferentialRun run;
  const auto start = std::chrono::steady_clock::now();
  for (const WString& pattern : corpus) run.Check(pattern, Queries());
  run.Report("corpus", std::chrono::steady_clock::now() - start);
}

// --- Generated patterns ----------------------------------------------------

using lumen::testing::Rng;

class PatternGenerator {
 public:
  explicit PatternGenerator(uint64_t seed) : rng_(seed) {}

  WString Pattern() {
    groups_ = 0;
    if (rng_.Chance(25)) return Soup();
    return Disjunction(0);
  }

  WString Subject() {
    WString s;
    const uint32_t length = rng_.Below(7);
    for (uint32_t k = 0; k < length; ++k) s += SubjectChar();
    return s;
  }

 private:
  WChar SubjectChar() {
    static const char32_t common[] = U"abab<>01天 _";
    static const char32_t rare[] = {U'\n', U'\r',  0x2028, 0x2029, 0,   0xE9,
                                    0x85,  0x3000, U'A',   U'-',   0x0B};
    if (rng_.Chance(8)) return rare[rng_.Below(sizeof rare / sizeof rare[0])];
    return common[rng_.Below(sizeof common / sizeof common[0] - 1)];
  }

  WString Literal() {
    static const char32_t* const literals[] = {U"a",  U"b", U"a", U"b", U"<", U">", U"0", U"1",
                                               U"天", U" ", U"_", U"é", U"-", U"]", U"}", U","};
    return literals[rng_.Below(sizeof literals / sizeof literals[0])];
  }

  WString Escape() {
    static const char32_t* const escapes[] = {
        U"\\d",     U"\\D",   U"\\w",  U"\\W",  U"\\s",  U"\\S", U"\\0", U"\\x61", U"\\u5929",
        U"\\n",     U"\\r",   U"\\t",  U"\\v",  U"\\f",  U"\\a", U"\\-", U"\\.",   U"\\*",
        U"\\u2028", U"\\x00", U"\\cA", U"\\ca", U"\\c1", U"\\e", U"\\A", U"\\Z",   U"\\z"};
    return escapes[rng_.Below(sizeof escapes / sizeof escapes[0])];
  }

  WString BracketItem() {
    static const char32_t* const items[] = {U"a",
                                            U"b",
                                            U"0",
                                            U"1",
                                            U"天",
                                            U"-",
                                            U"a-b",
                                            U"0-9",
                                            U"a-z",
                                            U"\\d",
                                            U"\\D",
                                            U"\\w",
                                            U"\\W",
                                            U"\\s",
                                            U"\\S",
                                            U"\\b",
                                            U"\\n",
                                            U"\\]",
                                            U"\\-",
                                            U"[:alpha:]",
                                            U"[:digit:]",
                                            U"[:w:]",
                                            U"[:space:]",
                                            U"[:punct:]",
                                            U"[.a.]",
                                            U"[.hyphen.]",
                                            U"[=a=]",
                                            U"^",
                                            U"[",
                                            U"<->",
                                            U"\\u4e00-\\u9fa5",
                                            U"\\x00-\\x20",
                                            U"_",
                                            U"\\cA",
                                            U"\\c_"};
    return items[rng_.Below(sizeof items / sizeof items[0])];
  }

  WString Bracket() {
    WString s = U"[";
    if (rng_.Chance(25)) s += U'^';
    const uint32_t n = rng_.Below(4);
    for (uint32_t k = 0; k < n; ++k) s += BracketItem();
    s += U']';
    return s;
  }

  WString Quantifier() {
    WString q;
    switch (rng_.Below(7)) {
      case 0: q = U"*"; break;
      case 1: q = U"+"; break;
      case 2: q = U"?"; break;
      case 3: q = U"{" + Count() + U"}"; break;
      case 4: q = U"{" + Count() + U",}"; break;
      default: {
        const uint32_t a = rng_.Below(3);
        const uint32_t b = a + rng_.Below(3);
        q = U"{" + WString(1, U'0' + a) + U"," + WString(1, U'0' + b) + U"}";
      }
    }
    if (rng_.Chance(25)) q += U'?';
    return q;
  }

  WString Count() { return WString(1, static_cast<WChar>(U'0' + rng_.Below(4))); }

  WString Atom(int depth) {
    const uint32_t pick = rng_.Below(100);
    if (pick < 40) return Literal();
    if (pick < 48) return U".";
    if (pick < 58) return Escape();
    if (pick < 68) return Bracket();
    if (pick < 73) {
      static const char32_t* const asserts[] = {U"^", U"$", U"\\b", U"\\B"};
      return asserts[rng_.Below(4)];
    }
    if (pick < 78 && groups_ > 0) {
      return U"\\" + WString(1, static_cast<WChar>(U'1' + rng_.Below(groups_ < 3 ? groups_ : 3)));
    }
    if (depth >= 3) return Literal();
    static const char32_t* const opens[] = {U"(", U"(", U"(?:", U"(?=", U"(?!"};
    const WString open = opens[rng_.Below(5)];
    if (open == U"(") ++groups_;
    return open + Disjunction(depth + 1) + U")";
  }

  WString Term(int depth) {
    WString atom = Atom(depth);
    const bool assertion = atom == U"^" || atom == U"$" || atom == U"\\b" || atom == U"\\B" ||
                           atom.rfind(U"(?=", 0) == 0 || atom.rfind(U"(?!", 0) == 0;
    if (!assertion && rng_.Chance(30)) {
      atom += Quantifier();
      if (rng_.Chance(10)) atom += Quantifier();
    }
    return atom;
  }

  WString Alternative(int depth) {
    WString s;
    const uint32_t n = rng_.Below(4) + (depth == 0 ? 1 : 0);
    for (uint32_t k = 0; k < n; ++k) s += Term(depth);
    return s;
  }

  WString Disjunction(int depth) {
    WString s = Alternative(depth);
    while (rng_.Chance(20)) s += U"|" + Alternative(depth);
    return s;
  }

  // Pieces of syntax thrown together, for what is accepted and refused.
  WString Soup() {
    static const char32_t* const pieces[] = {
        U"(",   U")",     U"[",     U"]",     U"{",       U"}",       U"*",         U"+",
        U"?",   U"|",     U"^",     U"$",     U".",       U"\\",      U"-",         U"(?",
        U"(?:", U"(?=",   U"(?!",   U"[^",    U"[:",      U":]",      U"[:alpha:]", U"[.",
        U".]",  U"[=",    U"=]",    U"{1",    U"{1,",     U"{1,2}",   U"{2,1}",     U",",
        U"a",   U"b",     U"0",     U"1",     U"天",      U"\\1",     U"\\2",       U"\\b",
        U"\\B", U"\\d",   U"\\x4",  U"\\x41", U"\\u00",   U"\\u0041", U"\\c",       U"\\cA",
        U"\\0", U"[.a.]", U"[=a=]", U"[.-.]", U"[:foo:]", U"a-z",     U"z-a",       U"\\-",
        U"<"};
    WString s;
    const uint32_t n = 1 + rng_.Below(8);
    for (uint32_t k = 0; k < n; ++k) s += pieces[rng_.Below(sizeof pieces / sizeof pieces[0])];
    return s;
  }

  Rng rng_;
  uint32_t groups_ = 0;
};

TEST(EcmaScriptDifferentialTest, GeneratedPatterns) {
  constexpr uint64_t kSeeds = 16;
  constexpr int kPatternsPerSeed = 1500;
  constexpr int kSubjectsPerPattern = 3;
  DifferentialRun run;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    PatternGenerator generator(seed);
    for (int k = 0; k < kPatternsPerSeed; ++k) {
      const WString pattern = generator.Pattern();
      std::vector<WString> subjects;
      for (int s = 0; s < kSubjectsPerPattern; ++s) subjects.push_back(generator.Subject());
      run.Check(pattern, subjects);
    }
  }
  run.Report("generated", std::chrono::steady_clock::now() - start);
}

}  // namespace
}  // namespace lumen::regex::testing
