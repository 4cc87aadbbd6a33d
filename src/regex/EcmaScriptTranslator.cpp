// ECMAScript patterns, in the dialect std::wregex reads them (classic
// locale), rewritten as explicit PCRE2 syntax.
//
// The parser follows the grammar std::wregex implements: what it accepts,
// what it rejects (with the same error category, tried in the same order),
// and what each construct means. The output never relies on a PCRE2
// compile option or newline convention: `.` is spelled as a class, `$` as
// \z, every bracket as explicit code-point ranges, every escape std reads
// differently from PCRE2 as the character it means.
//
// std's scanner reads one token ahead of its parser. When the parser finds
// a fault in a token it has taken (a back-reference to no closed group, a
// reversed range, an unknown class name, a reversed repeat count, too many
// states), a malformed token right after it is what std reports;
// FailAfterNextToken reproduces that order.
//
// std counts the states of the automaton it builds and refuses a pattern
// that needs more than 100,000 (error_space). The count is modelled here so
// that the same patterns are refused; the formulas were fitted to std's
// behaviour by padding patterns until they tipped over the limit.
//
// Deliberate departures from std (see docs/patterns.md): \cX with an ASCII
// letter X is the control character of ECMAScript (std reads the letter X);
// repeat counts above 65,535 and nesting deeper than kMaxNesting are
// refused. A \c before anything but a letter has no ECMAScript meaning in
// the grammar std implements; it is read as std reads it (the character
// after the c), so that exactly the same patterns are accepted.
//
// The same parse gives the pattern's summary (RuleSummary): every fragment
// carries its facts (RuleFacts.h) beside its text. The facts read the
// pattern as the plain regular language it spells out, so that they hold
// for every match whatever the context: an assertion (^, $, \b, \B, a
// lookahead of either kind) is read as the empty text, a back-reference as
// any text, the empty one included. Sets of a few characters (\d, \s, \w,
// a small bracket) give their members as first characters.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "regex/BuildBudget.h"
#include "regex/CaseFolding.h"
#include "regex/ClassicLocale.h"
#include "regex/Pcre2Text.h"
#include "regex/RuleFacts.h"
#include "regex/RuleSummary.h"
#include "regex/Translate.h"

namespace lumen::regex {

namespace {

constexpr int64_t kEmptyPatternStates = 4;
// A set with more members than this is any character to the summary.
constexpr size_t kMaxListedFirstChars = 64;

// One translated piece of the pattern.
struct Fragment {
  WString text;
  int64_t states = 0;      // std's automaton states for this piece
  int depth = 0;           // parenthesis nesting inside text
  bool singleItem = true;  // a quantifier may follow text directly
  bool assertion = false;  // std refuses a quantifier after it
  PieceFacts facts;
};

// One character of the set ranges.
PieceFacts SetFacts(const RangeList& ranges) {
  PieceFacts piece = PieceFacts::AnyCharacter();
  size_t members = 0;
  for (const CodeRange& range : ranges) {
    members += static_cast<size_t>(range.last - range.first) + 1;
    if (members > kMaxListedFirstChars) return piece;
  }
  piece.anyFirst = false;
  for (const CodeRange& range : ranges) {
    for (WChar c = range.first; c <= range.last; ++c) piece.first.push_back(c);
  }
  return piece;
}

// Any text, the empty one included (a back-reference).
PieceFacts AnyText() {
  PieceFacts piece = PieceFacts::AnyCharacter();
  piece.Repeat(0, kUnbounded);
  return piece;
}

bool IsAsciiDigit(WChar c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(WChar c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

int HexValue(WChar c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

RangeList ClassEscapeRanges(WChar letter) {
  RangeList ranges;
  switch (letter) {
    case U'd':
    case U'D': LookupClassRanges(U"d", &ranges); break;
    case U's':
    case U'S': LookupClassRanges(U"s", &ranges); break;
    default: LookupClassRanges(U"w", &ranges); break;
  }
  if (letter == U'D' || letter == U'S' || letter == U'W') return ComplementRanges(ranges);
  return ranges;
}

bool IsClassEscape(WChar c) {
  return c == U'd' || c == U'D' || c == U's' || c == U'S' || c == U'w' || c == U'W';
}

// One element of a bracket expression, as the lexer sees it.
struct BracketToken {
  enum Kind {
    kChar,         // a single character (may start or end a range)
    kCollating,    // [.name.]: a character that may start a range only
    kClass,        // \d, [:name:] ...: a set
    kEquivalence,  // [=name=]
    kBadEscape,    // \B or \1-\9, refused in a bracket
  };
  Kind kind = kChar;
  WChar c = 0;
  WStringView name;  // for [: :], [. .], [= =]
  WChar classLetter = 0;
};

class EcmaScriptTranslator {
 public:
  EcmaScriptTranslator(WStringView pattern, CaseMatching caseMatching)
      : pattern_(pattern), folded_(caseMatching == CaseMatching::kFolded) {}

  WString Translate() { return std::move(Run().text); }

  RuleSummary Summary() {
    RuleSummary summary = Summarize(Run().facts);
    summary.onlySpelledChars = onlySpelledChars_;
    if (folded_ && !summary.anyFirst) AddCaseVariants(summary.firstChars);
    return summary;
  }

 private:
  bool AtEnd() const { return pos_ >= pattern_.size(); }
  WChar Peek(size_t ahead = 0) const {
    return pos_ + ahead < pattern_.size() ? pattern_[pos_ + ahead] : WChar(0);
  }
  bool Has(size_t ahead) const { return pos_ + ahead < pattern_.size(); }

  Fragment Run() {
    Fragment whole = ParseDisjunction();
    if (!AtEnd()) Fail(RegexErrorCode::kParen, "unmatched ')'");
    return whole;
  }

  [[noreturn]] void Fail(RegexErrorCode code, const char* reason) const {
    throw RegexError(code, std::string(reason) + " at offset " + std::to_string(pos_));
  }

  // Where the token after pos_ is read: outside or inside a bracket.
  enum class Context { kOutside, kBracket };

  // A fault the parser finds in the token it has just taken. std's scanner
  // has already read the next token by then, so a malformed next token is
  // what gets reported.
  [[noreturn]] void FailAfterNextToken(Context context, RegexErrorCode code, const char* reason) {
    const size_t at = pos_;
    ScanToken(context);  // throws when the next token is malformed
    pos_ = at;
    Fail(code, reason);
  }

  // Reads one token for its lexical errors only; moves pos_.
  void ScanToken(Context context) {
    if (AtEnd()) return;
    if (context == Context::kBracket) {
      ReadBracketToken();
      return;
    }
    const WChar c = Peek();
    if (c == U'(' && Peek(1) == U'?') {
      pos_ += 2;
      const WChar k = Peek();
      if (AtEnd() || (k != U':' && k != U'=' && k != U'!')) {
        Fail(RegexErrorCode::kParen, "unknown group syntax after '(?'");
      }
      return;
    }
    if (c != U'\\') return;
    ++pos_;
    if (AtEnd()) Fail(RegexErrorCode::kEscape, "'\\' at the end of the pattern");
    switch (Peek()) {
      case U'c': ReadControlEscape(); return;
      case U'x':
        ++pos_;
        ReadHex(2);
        return;
      case U'u':
        ++pos_;
        ReadHex(4);
        return;
      default: return;
    }
  }

  void AddStates(int64_t count) {
    BuildBudget::Charge(1);
    states_ += count;
    if (states_ > kStateLimit) {
      FailAfterNextToken(Context::kOutside, RegexErrorCode::kSpace,
                         "pattern needs more than 100,000 automaton states");
    }
  }

  void CheckDepth(int depth) const {
    if (depth > kMaxNesting) Fail(RegexErrorCode::kSpace, "pattern nested too deeply");
  }

  // Disjunction := Alternative ('|' Alternative)*, up to ')' or the end.
  Fragment ParseDisjunction() {
    Fragment result = ParseAlternative();
    if (AtEnd() || Peek() != U'|') return result;
    AlternationFacts facts;
    facts.Add(std::move(result.facts));
    while (!AtEnd() && Peek() == U'|') {
      ++pos_;
      AddStates(3);
      Fragment next = ParseAlternative();
      result.text += U'|';
      result.text += next.text;
      result.states += next.states + 3;
      result.depth = std::max(result.depth, next.depth);
      facts.Add(std::move(next.facts));
    }
    result.facts = facts.Finish();
    return result;
  }

  // A sequence of terms; its text is only ever used inside parentheses or
  // as the whole pattern, so the item flags do not apply.
  Fragment ParseAlternative() {
    Fragment result;
    SequenceFacts facts;
    while (!AtEnd() && Peek() != U'|' && Peek() != U')') {
      Fragment term = ParseTerm();
      result.text += term.text;
      result.states += term.states;
      result.depth = std::max(result.depth, term.depth);
      facts.Append(std::move(term.facts));
    }
    result.facts = facts.Finish();
    return result;
  }

  Fragment ParseTerm() {
    const WChar c = Peek();
    if (c == U'*' || c == U'+' || c == U'?' || c == U'{') {
      Fail(RegexErrorCode::kParen, "quantifier without anything to repeat");
    }
    Fragment atom = ParseAtom();
    if (!AtEnd() && IsQuantifierStart(Peek())) {
      if (atom.assertion) Fail(RegexErrorCode::kParen, "quantifier after an assertion");
      ParseQuantifiers(&atom);
    }
    return atom;
  }

  static bool IsQuantifierStart(WChar c) {
    return c == U'*' || c == U'+' || c == U'?' || c == U'{';
  }

  Fragment Assertion(const char32_t* text) {
    AddStates(1);
    Fragment f;
    f.text = text;
    f.states = 1;
    f.assertion = true;
    f.facts = PieceFacts::Assertion();
    return f;
  }

  Fragment Single(WString text, PieceFacts facts) {
    AddStates(1);
    Fragment f;
    f.text = std::move(text);
    f.states = 1;
    f.facts = std::move(facts);
    return f;
  }

  // One character of a set the pattern does not spell out.
  Fragment OneOf(WString text, const RangeList& ranges) {
    onlySpelledChars_ = false;
    return Single(std::move(text), SetFacts(ranges));
  }

  Fragment Literal(WChar c) {
    WString text;
    if (folded_) {
      AppendFoldedLiteral(c, &text);
    } else {
      AppendLiteral(c, &text);
    }
    return Single(std::move(text), PieceFacts::Exactly(WString(1, c)));
  }

  Fragment ParseAtom() {
    const WChar c = Peek();
    switch (c) {
      case U'^': ++pos_; return Assertion(U"^");
      case U'$': ++pos_; return Assertion(U"\\z");
      case U'.':
        ++pos_;
        onlySpelledChars_ = false;
        return Single(U"[^\\n\\r\\x{2028}\\x{2029}]", PieceFacts::AnyCharacter());
      case U'(': return ParseGroup();
      case U'[': return ParseBracket();
      case U'\\': return ParseEscape();
      default: ++pos_; return Literal(c);
    }
  }

  Fragment ParseGroup() {
    ++pos_;  // '('
    enum { kCapture, kPlain, kAhead, kNotAhead } kind = kCapture;
    if (!AtEnd() && Peek() == U'?') {
      ++pos_;
      const WChar k = Peek();
      if (AtEnd() || (k != U':' && k != U'=' && k != U'!')) {
        Fail(RegexErrorCode::kParen, "unknown group syntax after '(?'");
      }
      ++pos_;
      kind = k == U':' ? kPlain : k == U'=' ? kAhead : kNotAhead;
    }
    uint32_t number = 0;
    if (kind == kCapture) {
      number = static_cast<uint32_t>(groupClosed_.size()) + 1;
      groupClosed_.push_back(false);
    }
    ++nesting_;
    CheckDepth(nesting_);
    Fragment inner = ParseDisjunction();
    --nesting_;
    if (AtEnd()) Fail(RegexErrorCode::kParen, "missing ')'");
    ++pos_;  // ')'
    if (kind == kCapture) groupClosed_[number - 1] = true;

    const int64_t overhead = (kind == kPlain) ? 2 : 3;
    AddStates(overhead);
    Fragment f;
    f.states = inner.states + overhead;
    f.depth = inner.depth + 1;
    CheckDepth(f.depth);
    f.assertion = (kind == kAhead || kind == kNotAhead);
    // What a lookahead looks at is no part of the match.
    f.facts = f.assertion ? PieceFacts::Assertion() : std::move(inner.facts);
    const char32_t* open = kind == kCapture ? U"("
                           : kind == kPlain ? U"(?:"
                           : kind == kAhead ? U"(?="
                                            : U"(?!";
    f.text = open;
    f.text += inner.text;
    f.text += U')';
    return f;
  }

  // Digits as std reads them: accumulated in an int that wraps.
  int32_t ReadWrappingInt() {
    uint32_t value = 0;
    while (!AtEnd() && IsAsciiDigit(Peek())) {
      value = value * 10u + static_cast<uint32_t>(Peek() - U'0');
      ++pos_;
    }
    return static_cast<int32_t>(value);
  }

  // Exactly `count` hex digits after \x or \u.
  WChar ReadHex(int count) {
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
      const int digit = AtEnd() ? -1 : HexValue(Peek());
      if (digit < 0) Fail(RegexErrorCode::kEscape, "bad hexadecimal escape");
      value = value * 16u + static_cast<uint32_t>(digit);
      ++pos_;
    }
    return static_cast<WChar>(value);
  }

  // \c and the character after it (pos_ on the 'c'), inside and outside
  // brackets. std reads any character there, and refuses \c at the end.
  WChar ReadControlEscape() {
    ++pos_;  // 'c'
    if (AtEnd()) Fail(RegexErrorCode::kEscape, "'\\c' at the end of the pattern");
    const WChar c = Peek();
    ++pos_;
    return IsAsciiLetter(c) ? c % 32 : c;
  }

  // Escapes that mean one character, the same inside and outside brackets.
  // pos_ is on the letter after the backslash; returns false when the
  // escape is not one of these.
  bool ReadCharacterEscape(WChar* out) {
    switch (Peek()) {
      case U'f':
        ++pos_;
        *out = 0x0C;
        return true;
      case U'n':
        ++pos_;
        *out = 0x0A;
        return true;
      case U'r':
        ++pos_;
        *out = 0x0D;
        return true;
      case U't':
        ++pos_;
        *out = 0x09;
        return true;
      case U'v':
        ++pos_;
        *out = 0x0B;
        return true;
      case U'0':
        ++pos_;
        *out = 0x00;
        return true;
      case U'x':
        ++pos_;
        *out = ReadHex(2);
        return true;
      case U'u':
        ++pos_;
        *out = ReadHex(4);
        return true;
      default: return false;
    }
  }

  Fragment ParseEscape() {
    ++pos_;  // '\'
    if (AtEnd()) Fail(RegexErrorCode::kEscape, "'\\' at the end of the pattern");
    const WChar c = Peek();
    if (c == U'b') {
      ++pos_;
      return Assertion(U"\\b");
    }
    if (c == U'B') {
      ++pos_;
      return Assertion(U"\\B");
    }
    if (IsClassEscape(c)) {
      ++pos_;
      WString text = U"\\";
      text += c;
      return OneOf(std::move(text), ClassEscapeRanges(c));
    }
    if (c >= U'1' && c <= U'9') return ParseBackreference();
    if (c == U'c') return Literal(ReadControlEscape());
    WChar value = 0;
    if (ReadCharacterEscape(&value)) return Literal(value);
    ++pos_;
    return Literal(c);  // identity escape
  }

  Fragment ParseBackreference() {
    const int32_t number = ReadWrappingInt();
    if (number < 1 || static_cast<size_t>(number) > groupClosed_.size() ||
        !groupClosed_[static_cast<size_t>(number) - 1]) {
      FailAfterNextToken(Context::kOutside, RegexErrorCode::kBackref,
                         "back-reference to a group that is not closed");
    }
    WString text = U"\\g{";
    AppendDecimal(number, &text);
    text += U'}';
    return Single(std::move(text), AnyText());
  }

  // Quantifiers, possibly stacked (a** is (a*)*).
  void ParseQuantifiers(Fragment* atom) {
    while (!AtEnd() && IsQuantifierStart(Peek())) {
      int64_t min = 0;
      int64_t max = kUnbounded;
      int64_t added = 0;
      bool reversed = false;
      const int64_t c = atom->states;
      const WChar q = Peek();
      ++pos_;
      if (q == U'*' || q == U'+') {
        min = (q == U'+') ? 1 : 0;
        added = 1;
      } else if (q == U'?') {
        max = 1;
        added = 2;
      } else {
        ParseBraces(c, &min, &max, &added, &reversed);
      }
      bool lazy = false;
      if (!AtEnd() && Peek() == U'?') {
        ++pos_;
        lazy = true;
      }
      if (reversed) {
        FailAfterNextToken(Context::kOutside, RegexErrorCode::kBadBrace,
                           "repeat maximum below minimum");
      }
      AddStates(added);
      if (min > kMaxRepeatCount || max > kMaxRepeatCount) {
        FailAfterNextToken(Context::kOutside, RegexErrorCode::kSpace, "repeat count above 65,535");
      }
      ApplyRepeat(atom, min, max, lazy);
      atom->facts.Repeat(min, max);
      atom->states = c + added;
    }
  }

  // {n}, {n,}, {n,m}; std reads the counts as wrapping ints, so a huge count
  // can become small or negative (a negative minimum repeats nothing).
  // Between the braces std's scanner knows only numbers, ',' and '}' and
  // refuses anything else (error_badbrace); a known token out of place, or
  // the end of the pattern, is a missing '}' (error_brace).
  void ParseBraces(int64_t c, int64_t* min, int64_t* max, int64_t* added, bool* reversed) {
    if (AtEnd() || !IsAsciiDigit(Peek())) Fail(RegexErrorCode::kBadBrace, "bad repeat count");
    const int32_t n = ReadWrappingInt();
    const int64_t mandatory = n > 0 ? n : 0;
    if (!AtEnd() && Peek() == U'}') {
      ++pos_;
      *min = *max = mandatory;
      *added = c * mandatory + 2;
      return;
    }
    if (AtEnd() || Peek() != U',') FailInsideBraces();
    ++pos_;
    if (!AtEnd() && Peek() == U'}') {
      ++pos_;
      *min = mandatory;
      *max = kUnbounded;
      *added = c * (mandatory + 1) + 2;
      return;
    }
    if (AtEnd() || !IsAsciiDigit(Peek())) FailInsideBraces();
    const int32_t m = ReadWrappingInt();
    if (AtEnd() || Peek() != U'}') FailInsideBraces();
    ++pos_;
    *reversed = m < n;
    const int64_t optional = *reversed ? 0 : static_cast<int64_t>(m) - n;
    *min = mandatory;
    *max = mandatory + optional;
    *added = c * mandatory + 2 + optional * (c + 1);
  }

  // pos_ on what stands where a count, ',' or '}' was expected.
  [[noreturn]] void FailInsideBraces() const {
    if (AtEnd() || Peek() == U',' || IsAsciiDigit(Peek()) || Peek() == U'}') {
      Fail(RegexErrorCode::kBrace, "missing '}'");
    }
    Fail(RegexErrorCode::kBadBrace, "bad repeat count");
  }

  void ApplyRepeat(Fragment* atom, int64_t min, int64_t max, bool lazy) {
    WString base;
    int depth = atom->depth;
    if (atom->singleItem) {
      base = std::move(atom->text);
    } else {
      base = U"(?:";
      base += atom->text;
      base += U')';
      ++depth;
    }
    WString text;
    if (max == 0) {
      // PCRE2 mis-optimises the start of a match for X{0} when X holds an
      // assertion; a group that can never match keeps X's captures
      // numbered without that problem.
      text = U"(?:(?!)";
      text += base;
      text += U")?";
      depth = std::max(depth, 1) + 1;
    } else {
      text = std::move(base);
      AppendQuantifier(min, max, &text);
    }
    if (lazy) text += U'?';
    CheckDepth(depth);
    atom->text = std::move(text);
    atom->depth = depth;
    atom->singleItem = false;
  }

  // --- Bracket expressions -------------------------------------------------

  // Reads the name of [: :], [. .] or [= =] (pos_ just after the opening
  // pair). Like std, the name ends at the first delimiter character, which
  // must be followed by ']': [[:a:b:]] is an unterminated name.
  WStringView ScanBracketName(WChar delimiter) {
    const size_t start = pos_;
    const size_t end = pattern_.find(delimiter, start);
    if (end != WStringView::npos && end + 1 < pattern_.size() && pattern_[end + 1] == U']') {
      pos_ = end + 2;
      return pattern_.substr(start, end - start);
    }
    if (delimiter == U':') Fail(RegexErrorCode::kCtype, "unterminated character class name");
    Fail(RegexErrorCode::kCollate, "unterminated collating element");
  }

  // One token inside a bracket. Errors that belong to the token itself
  // (a bad escape, an unterminated name) are raised here; what the token
  // may do in its place is decided by the caller.
  BracketToken ReadBracketToken() {
    BracketToken token;
    const WChar c = Peek();
    if (c == U'[' && Has(1) && (Peek(1) == U':' || Peek(1) == U'.' || Peek(1) == U'=')) {
      const WChar delimiter = Peek(1);
      pos_ += 2;
      token.name = ScanBracketName(delimiter);
      token.kind = delimiter == U':'   ? BracketToken::kClass
                   : delimiter == U'.' ? BracketToken::kCollating
                                       : BracketToken::kEquivalence;
      return token;
    }
    if (c == U'[' && !Has(1)) Fail(RegexErrorCode::kBrack, "missing ']'");
    if (c != U'\\') {
      ++pos_;
      token.c = c;
      return token;
    }
    ++pos_;
    if (AtEnd()) Fail(RegexErrorCode::kEscape, "'\\' at the end of the pattern");
    const WChar e = Peek();
    if (e == U'B' || (e >= U'1' && e <= U'9')) {
      ++pos_;
      token.kind = BracketToken::kBadEscape;
      return token;
    }
    if (IsClassEscape(e)) {
      ++pos_;
      token.kind = BracketToken::kClass;
      token.classLetter = e;
      return token;
    }
    if (e == U'b') {
      ++pos_;
      token.c = 0x08;
      return token;
    }
    if (e == U'c') {
      token.c = ReadControlEscape();
      return token;
    }
    if (ReadCharacterEscape(&token.c)) return token;
    ++pos_;
    token.c = e;
    return token;
  }

  // The members of a token in item position; std's errors for names it
  // does not know.
  void AddTokenMembers(const BracketToken& token, RangeList* ranges) {
    switch (token.kind) {
      case BracketToken::kChar: ranges->push_back({token.c, token.c}); return;
      case BracketToken::kClass:
        if (token.classLetter != 0) {
          const RangeList members = ClassEscapeRanges(token.classLetter);
          ranges->insert(ranges->end(), members.begin(), members.end());
        } else if (!LookupClassRanges(token.name, ranges)) {
          FailAfterNextToken(Context::kBracket, RegexErrorCode::kCollate,
                             "unknown character class name");
        }
        return;
      case BracketToken::kCollating:
      case BracketToken::kEquivalence: {
        WChar c = 0;
        if (!LookupCollatingElement(token.name, &c)) {
          FailAfterNextToken(Context::kBracket, RegexErrorCode::kCollate,
                             "unknown collating element");
        }
        if (token.kind == BracketToken::kCollating) {
          ranges->push_back({c, c});
        } else {
          const RangeList members = EquivalenceClass(c);
          ranges->insert(ranges->end(), members.begin(), members.end());
        }
        return;
      }
      case BracketToken::kBadEscape:
        Fail(RegexErrorCode::kBrack, "escape not allowed in a bracket expression");
    }
  }

  // A set token's members: a class keeps its members under case folding
  // (into classes); an equivalence class is closed like the characters.
  void AddSetMembers(const BracketToken& token, RangeList* ranges, RangeList* classes) {
    AddTokenMembers(token, token.kind == BracketToken::kClass ? classes : ranges);
  }

  // The bracket's members: those it spells out (closed under case folding
  // when folded) and its classes', complemented when negated.
  RangeList BracketMembers(RangeList spelled, const RangeList& classes, bool negated) const {
    if (folded_) spelled = CloseUnderCaseFolding(spelled);
    spelled.insert(spelled.end(), classes.begin(), classes.end());
    return negated ? ComplementRanges(spelled) : spelled;
  }

  Fragment ParseBracket() {
    ++pos_;  // '['
    bool negated = false;
    if (!AtEnd() && Peek() == U'^') {
      negated = true;
      ++pos_;
    }
    RangeList ranges;   // the members the bracket spells out
    RangeList classes;  // and those of its classes
    // What the previous item leaves for a following '-': a character that
    // may start a range, a set after which '-' must end the bracket, a
    // finished range (after which '-' is a plain character), or nothing.
    enum class Previous { kNone, kChar, kSet, kRange } previous = Previous::kNone;
    WChar pendingChar = 0;
    for (;;) {
      if (AtEnd()) Fail(RegexErrorCode::kBrack, "missing ']'");
      const WChar c = Peek();
      if (c == U']') {
        ++pos_;
        break;
      }
      if (c == U'-' && previous != Previous::kNone) {
        ++pos_;
        if (previous == Previous::kRange) {
          ranges.push_back({U'-', U'-'});
          previous = Previous::kNone;
          continue;
        }
        if (AtEnd()) Fail(RegexErrorCode::kRange, "range without an end");
        if (Peek() == U']') {
          if (previous == Previous::kChar) ranges.push_back({pendingChar, pendingChar});
          ranges.push_back({U'-', U'-'});
          previous = Previous::kNone;
          continue;
        }
        const BracketToken end = ReadBracketToken();
        if (previous == Previous::kSet || end.kind != BracketToken::kChar) {
          Fail(RegexErrorCode::kRange, "bad range end");
        }
        if (end.c < pendingChar) {
          FailAfterNextToken(Context::kBracket, RegexErrorCode::kRange, "reversed range");
        }
        ranges.push_back({pendingChar, end.c});
        previous = Previous::kRange;
        continue;
      }
      const BracketToken token = ReadBracketToken();
      if (previous == Previous::kChar) ranges.push_back({pendingChar, pendingChar});
      if (token.kind == BracketToken::kChar || token.kind == BracketToken::kCollating) {
        RangeList single;
        AddTokenMembers(token, &single);
        pendingChar = single.front().first;
        previous = Previous::kChar;
      } else {
        AddSetMembers(token, &ranges, &classes);
        previous = Previous::kSet;
      }
    }
    if (previous == Previous::kChar) ranges.push_back({pendingChar, pendingChar});
    ranges = BracketMembers(std::move(ranges), classes, negated);
    Fragment f = OneOf(EmitRanges(ranges), NormalizeRanges(ranges));
    if (f.text.front() == U'(') {  // the empty set, written as (?!)
      f.depth = 1;
      f.singleItem = false;  // a quantified assertion means something else to PCRE2
    }
    return f;
  }

  WStringView pattern_;
  size_t pos_ = 0;
  int64_t states_ = kEmptyPatternStates;
  std::vector<bool> groupClosed_;  // by group number - 1
  int nesting_ = 0;
  bool onlySpelledChars_ = true;  // for the summary
  const bool folded_;
};

}  // namespace

WString TranslateEcmaScript(WStringView pattern, CaseMatching caseMatching) {
  return EcmaScriptTranslator(pattern, caseMatching).Translate();
}

RuleSummary SummarizeEcmaScript(WStringView pattern, CaseMatching caseMatching) {
  return EcmaScriptTranslator(pattern, caseMatching).Summary();
}

}  // namespace lumen::regex
