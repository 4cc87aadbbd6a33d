// Intent rules: POSIX extended patterns, in the dialect std::wregex(extended)
// reads them (strict ISO mode, classic locale), rewritten as explicit PCRE2
// syntax.
//
// The parser follows the grammar std implements, token by token and in the
// same order, so that a rule std refuses is refused here with the same error
// category, and a rule std accepts means the same: a whole-text match
// answers yes for exactly the same texts. Rules are only ever used for that
// yes/no answer, so leftmost-longest against backtracking, and captures,
// play no part; groups are written as non-capturing ones, or dropped where
// nothing needs them.
//
// What the output spells out instead of leaving to PCRE2:
//  * `.` is [^\x{0}] (std's POSIX `.` refuses only NUL), `$` is \z;
//  * every bracket is one explicit list of code-point ranges (classes,
//    collating elements and equivalence classes from the classic-locale
//    tables), which also keeps clear of PCRE2's class defects;
//  * a quantifier on a quantified piece wraps it first, (?:X*)+, so that
//    nothing turns possessive or lazy; X{0} becomes an empty group, which
//    avoids a PCRE2 start-of-match defect with zero repeats.
//
// std counts the states of the automaton it builds and refuses a pattern
// that needs more than 100,000 (error_space); an interval copies its operand
// once per repeat. That count is modelled here: the formulas were fitted by
// padding patterns until std tipped over the limit.
//
// Deliberate departures from std (docs/rules.md): a repeat count above
// 65,535, which PCRE2 cannot express, and output nested deeper than
// kMaxNesting parentheses are refused with error_space. Both are checked
// only once the whole rule has parsed, so that any error std would report
// comes first.
//
// The same parse gives the rule's summary (RuleSummary): every piece
// carries its facts (RuleFacts.h) beside its text. A parse for the summary
// alone writes no text, and a parse for the text alone gathers no facts
// (they cost as much as the rest of the parse, and a rule's summary is read
// once, apart from its compile). Runs of characters that no quantifier
// follows are read as one piece, which counts and writes exactly what
// their characters one by one would.
//
// The parser keeps its own stack of open groups instead of recursing, so a
// deeply nested rule cannot exhaust the thread's stack.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "regex/BuildBudget.h"
#include "regex/CaseFolding.h"
#include "regex/ClassicLocale.h"
#include "regex/ExtendedScanner.h"
#include "regex/Pcre2Text.h"
#include "regex/RuleFacts.h"
#include "regex/RuleSummary.h"
#include "regex/Translate.h"

namespace lumen::regex {

namespace {

// The group std opens around the whole pattern.
constexpr int64_t kInitialStates = 1;
// Its closing state and the final accepting state.
constexpr int64_t kFinalStates = 2;

// One translated piece of a rule: an atom with its quantifiers, or an
// assertion.
struct Piece {
  WString text;
  int64_t inserted = 0;    // states std created while reading it
  int64_t live = 0;        // states a copy of it holds: what an interval clones
  int depth = 0;           // parenthesis nesting inside text
  bool singleItem = true;  // a PCRE2 quantifier may follow text directly
  PieceFacts facts;
};

// A group being read; the whole rule is the outermost one.
struct OpenGroup {
  size_t openOffset = 0;
  WString alternatives;  // finished alternatives, joined by |
  int alternativeCount = 0;
  std::vector<Piece> sequence;  // pieces of the alternative being read
  AlternationFacts facts;       // of the finished alternatives
  int64_t inserted = 0;         // states of the finished alternatives
  int64_t live = 0;
  int depth = 0;
  // Set when the first alternative finishes: what the group is if it has
  // no other.
  bool firstEmpty = false;
  bool firstSingleItem = false;
};

// std reads a count into an int, silently wrapping: only the value modulo
// 2^32 counts, as a signed number.
int64_t ParseCount(WStringView digits) {
  uint32_t value = 0;
  for (WChar d : digits) value = value * 10u + static_cast<uint32_t>(d - U'0');
  return static_cast<int32_t>(value);
}

// The placeholders <name> a rule spells out: characters one after another,
// no other token between them.
class PlaceholderReader {
 public:
  explicit PlaceholderReader(PlaceholderList list) : read_(list == PlaceholderList::kRead) {}

  // The character c of a kChar token from start to end.
  void Note(WChar c, size_t start, size_t end) {
    if (!read_) return;
    if (start != end_) inName_ = false;
    end_ = end;
    if (c == U'<') {
      inName_ = true;
      name_.clear();
    } else if (c == U'>' && inName_) {
      inName_ = false;
      if (std::find(names_.begin(), names_.end(), name_) == names_.end()) names_.push_back(name_);
    } else if (inName_) {
      name_.push_back(c);
    }
  }

  std::vector<WString> Take() { return std::move(names_); }

 private:
  const bool read_;
  std::vector<WString> names_;
  WString name_;  // read since the last '<'
  bool inName_ = false;
  size_t end_ = 0;  // where the next character must start to continue a name
};

bool IsQuantifier(ExtendedToken token) {
  return token == ExtendedToken::kStar || token == ExtendedToken::kPlus ||
         token == ExtendedToken::kQuestion || token == ExtendedToken::kIntervalOpen;
}

// By offset in the pattern: the kChar tokens inside a placeholder <name>
// spelled out in consecutive characters outside brackets (the characters
// PlaceholderReader reads as names, and their brackets). Under case folding
// these match exactly. A lexical error ends the scan; the parse raises it.
std::vector<bool> PlaceholderTokens(WStringView pattern) {
  std::vector<bool> exact(pattern.size(), false);
  std::vector<size_t> name;  // offsets since the last '<'
  bool inName = false;
  bool inBracket = false;
  size_t end = 0;  // where the next character must start to continue a name
  try {
    ExtendedScanner scanner(pattern);
    while (scanner.token() != ExtendedToken::kEnd) {
      const ExtendedToken token = scanner.token();
      const WChar c = scanner.value();
      const size_t start = scanner.offset();
      scanner.Advance();
      if (inBracket || token == ExtendedToken::kBracketOpen ||
          token == ExtendedToken::kNegatedBracketOpen) {
        inBracket = token != ExtendedToken::kBracketClose;
        inName = false;
        continue;
      }
      if (token != ExtendedToken::kChar || start != end) inName = false;
      if (token != ExtendedToken::kChar) continue;
      end = scanner.offset();
      if (c == U'<') {
        inName = true;
        name.assign(1, start);
      } else if (c == U'>' && inName) {
        for (size_t at : name) exact[at] = true;
        exact[start] = true;
        inName = false;
      } else if (inName) {
        name.push_back(start);
      }
    }
  } catch (const RegexError&) {
    // Raised again by the parse.
  }
  return exact;
}

class Translator {
 public:
  enum class Output { kPattern, kSummaryOnly };

  Translator(WStringView pattern, Output output, PlaceholderList placeholders,
             CaseMatching caseMatching = CaseMatching::kExact)
      : scanner_(pattern),
        patternSize_(pattern.size()),
        writePattern_(output == Output::kPattern),
        folded_(caseMatching == CaseMatching::kFolded),
        placeholders_(placeholders) {
    if (folded_ && writePattern_) exactAt_ = PlaceholderTokens(pattern);
  }

  // Parses the whole rule; throws RegexError where std refuses it.
  void Run() {
    groups_.emplace_back();
    for (;;) {
      if (ReadTerm()) continue;
      // Nothing here can start a term: the alternative ends.
      FinishAlternative(groups_.back());
      const ExtendedToken token = scanner_.token();
      if (token == ExtendedToken::kAlternation) {
        Take();
        continue;
      }
      if (groups_.size() > 1) {
        if (token == ExtendedToken::kEnd) {
          Fail(RegexErrorCode::kParen, "'(' never closed", groups_.back().openOffset);
        }
        if (token != ExtendedToken::kGroupClose)
          FailHere(RegexErrorCode::kParen, Unexpected(token));
        Take();
        AddStates(1);
        Piece group = CloseGroup(groups_.back());
        groups_.pop_back();
        ReadQuantifiers(&group);
        groups_.back().sequence.push_back(std::move(group));
        continue;
      }
      if (token != ExtendedToken::kEnd) FailHere(RegexErrorCode::kParen, Unexpected(token));
      AddStates(kFinalStates);
      break;
    }
    const OpenGroup& rule = groups_.back();
    if (countTooLarge_) Fail(RegexErrorCode::kSpace, "repeat count above 65,535", countOffset_);
    if (rule.depth > kMaxNesting) Fail(RegexErrorCode::kSpace, "rule nested too deeply", 0);
  }

  // REQUIRES: Run returned, with Output::kPattern.
  WString Pattern() { return std::move(groups_.back().alternatives); }

  // REQUIRES: Run returned, with Output::kSummaryOnly.
  RuleSummary Summary() {
    RuleSummary summary = Summarize(groups_.back().facts.Finish());
    summary.placeholders = placeholders_.Take();
    summary.onlySpelledChars = onlySpelledChars_;
    if (folded_ && !summary.anyFirst) AddCaseVariants(summary.firstChars);
    return summary;
  }

 private:
  static const char* Unexpected(ExtendedToken token) {
    switch (token) {
      case ExtendedToken::kGroupClose: return "unmatched ')'";
      default: return "quantifier without anything to repeat";
    }
  }

  [[noreturn]] void Fail(RegexErrorCode code, const char* reason, size_t offset) const {
    throw RegexError(code, std::string(reason) + " at offset " + std::to_string(offset));
  }
  [[noreturn]] void FailHere(RegexErrorCode code, const char* reason) const {
    Fail(code, reason, scanner_.offset());
  }

  void Take() { scanner_.Advance(); }

  void AddStates(int64_t count) {
    BuildBudget::Charge(1);
    states_ += count;
    if (states_ > kStateLimit) {
      FailHere(RegexErrorCode::kSpace, "rule needs more than 100,000 automaton states");
    }
  }

  // Reads one term into the current alternative. Returns false, taking
  // nothing, when the current token cannot start one.
  bool ReadTerm() {
    Piece piece;
    switch (scanner_.token()) {
      case ExtendedToken::kLineBegin:
      case ExtendedToken::kLineEnd: {
        // An assertion: std refuses a quantifier right after it.
        const bool begin = scanner_.token() == ExtendedToken::kLineBegin;
        Take();
        AddStates(1);
        piece.text = begin ? U"^" : U"\\z";
        piece.inserted = piece.live = 1;
        piece.singleItem = false;
        piece.facts = PieceFacts::Assertion();
        groups_.back().sequence.push_back(std::move(piece));
        return true;
      }
      case ExtendedToken::kChar: ReadCharacters(); return true;
      case ExtendedToken::kAnyChar:
        Take();
        AddStates(1);
        piece.text = U"[^\\x{0}]";
        piece.inserted = piece.live = 1;
        piece.facts = PieceFacts::AnyCharacter();
        onlySpelledChars_ = false;
        break;
      case ExtendedToken::kBracketOpen:
      case ExtendedToken::kNegatedBracketOpen: piece = ReadBracket(); break;
      case ExtendedToken::kGroupOpen: {
        const size_t offset = scanner_.offset();
        Take();
        AddStates(1);
        groups_.emplace_back();
        groups_.back().openOffset = offset;
        return true;
      }
      default: return false;
    }
    ReadQuantifiers(&piece);
    groups_.back().sequence.push_back(std::move(piece));
    return true;
  }

  // Characters from the current kChar token on, while no quantifier
  // follows one: one piece. A character a quantifier follows is a piece of
  // its own, with its quantifiers.
  void ReadCharacters() {
    Piece run;
    run.inserted = run.live = 0;
    // Room for the usual run at once (most rules are one run).
    if (summarize_) run.facts.head.reserve(std::min<size_t>(patternSize_ - scanner_.offset(), 64));
    for (;;) {
      const WChar c = scanner_.value();
      const size_t start = scanner_.offset();
      Take();
      placeholders_.Note(c, start, scanner_.offset());
      AddStates(1);
      if (IsQuantifier(scanner_.token())) {
        if (run.inserted > 0) PushCharacters(std::move(run));
        Piece single;
        single.inserted = single.live = 1;
        if (writePattern_) AppendCharacter(c, start, &single.text);
        if (summarize_) single.facts = PieceFacts::Exactly(WString(1, c));
        ReadQuantifiers(&single);
        groups_.back().sequence.push_back(std::move(single));
        return;
      }
      ++run.inserted;
      if (writePattern_) AppendCharacter(c, start, &run.text);
      if (summarize_) run.facts.AppendExact(c);
      if (scanner_.token() != ExtendedToken::kChar) break;
    }
    PushCharacters(std::move(run));
  }

  // The character c of the kChar token at offset start, as PCRE2 text.
  void AppendCharacter(WChar c, size_t start, WString* out) const {
    if (folded_ && !exactAt_[start]) {
      AppendFoldedLiteral(c, out);
    } else {
      AppendLiteral(c, out);
    }
  }

  void PushCharacters(Piece run) {
    run.live = run.inserted;
    run.singleItem = run.inserted == 1;
    groups_.back().sequence.push_back(std::move(run));
  }

  void FinishAlternative(OpenGroup& group) {
    AddStates(1);  // the alternative's closing state
    int64_t inserted = 1;
    int64_t live = 1;
    WString text;
    SequenceFacts facts;
    for (Piece& piece : group.sequence) {
      inserted += piece.inserted;
      live += piece.live;
      text += piece.text;
      group.depth = std::max(group.depth, piece.depth);
      if (summarize_) facts.Append(std::move(piece.facts));
    }
    if (summarize_) group.facts.Add(facts.Finish());
    if (group.alternativeCount == 0) {
      group.firstEmpty = group.sequence.empty();
      group.firstSingleItem = group.sequence.size() == 1 && group.sequence.front().singleItem;
    } else {
      // The branch joining this alternative to the ones before.
      AddStates(2);
      inserted += 2;
      live += 2;
      group.alternatives += U'|';
    }
    group.alternatives += text;
    group.inserted += inserted;
    group.live += live;
    ++group.alternativeCount;
    group.sequence.clear();
  }

  // The group as a piece of its parent. Only alternation needs the
  // parentheses; a group of one alternative is its sequence.
  Piece CloseGroup(OpenGroup& group) const {
    Piece piece;
    if (summarize_) piece.facts = group.facts.Finish();
    piece.inserted = group.inserted + 2;  // its opening and closing states
    piece.live = group.live + 2;
    if (group.alternativeCount > 1) {
      piece.text = U"(?:" + group.alternatives + U")";
      piece.depth = group.depth + 1;
    } else if (group.firstEmpty) {
      piece.text = U"(?:)";
      piece.depth = 1;
    } else {
      piece.text = std::move(group.alternatives);
      piece.depth = group.depth;
      piece.singleItem = group.firstSingleItem;
    }
    return piece;
  }

  void ReadQuantifiers(Piece* piece) {
    for (;;) {
      switch (scanner_.token()) {
        case ExtendedToken::kStar:
          Take();
          AddStates(1);
          piece->inserted += 1;
          piece->live += 1;
          Repeat(piece, 0, kUnbounded);
          break;
        case ExtendedToken::kPlus:
          Take();
          AddStates(1);
          piece->inserted += 1;
          piece->live += 1;
          Repeat(piece, 1, kUnbounded);
          break;
        case ExtendedToken::kQuestion:
          Take();
          AddStates(2);
          piece->inserted += 2;
          piece->live += 2;
          Repeat(piece, 0, 1);
          break;
        case ExtendedToken::kIntervalOpen: ReadInterval(piece); break;
        default: return;
      }
    }
  }

  // {n}, {n,} or {n,m}. std builds the repeat from copies of the operand:
  // n of them, then one looping copy, or m - n optional ones; the operand's
  // own states stay behind, unreached. A negative n (a wrapped count) makes
  // no mandatory copy but still counts in m - n.
  void ReadInterval(Piece* piece) {
    const size_t offset = scanner_.offset();
    Take();
    if (scanner_.token() != ExtendedToken::kCount) {
      FailHere(RegexErrorCode::kBadBrace, "interval needs a count");
    }
    const int64_t min = ParseCount(scanner_.text());
    Take();
    AddStates(1);
    bool unbounded = false;
    int64_t spread = 0;
    if (scanner_.token() == ExtendedToken::kComma) {
      Take();
      if (scanner_.token() == ExtendedToken::kCount) {
        spread = ParseCount(scanner_.text()) - min;
        Take();
      } else {
        unbounded = true;
      }
    }
    if (scanner_.token() != ExtendedToken::kIntervalClose) {
      FailHere(RegexErrorCode::kBrace, "interval not closed");
    }
    Take();

    const int64_t copies = std::max<int64_t>(min, 0);
    int64_t added = 1;
    AddStates(copies * piece->live);
    added += copies * piece->live;
    if (unbounded) {
      AddStates(piece->live + 1);
      added += piece->live + 1;
    } else {
      if (spread < 0) Fail(RegexErrorCode::kBadBrace, "interval maximum below its minimum", offset);
      AddStates(1);
      AddStates(spread * (piece->live + 1));
      added += 1 + spread * (piece->live + 1);
    }
    piece->inserted += added;
    piece->live = added;
    const int64_t max = unbounded ? kUnbounded : copies + spread;
    if (copies > kMaxRepeatCount || max > kMaxRepeatCount) {
      if (!countTooLarge_) countOffset_ = offset;
      countTooLarge_ = true;
      return;  // refused once the rule has parsed; the text no longer matters
    }
    Repeat(piece, copies, max);
  }

  // Writes the quantifier {min,max} (max kUnbounded for none) after the
  // piece's text.
  void Repeat(Piece* piece, int64_t min, int64_t max) const {
    if (summarize_) piece->facts.Repeat(min, max);
    if (max == 0) {
      piece->text = U"(?:)";
      piece->depth = 1;
      piece->singleItem = true;
      return;
    }
    if (min == 1 && max == 1) return;
    if (!piece->singleItem) {
      // Never X** (possessive in PCRE2) or X*? (lazy): a group in between.
      if (writePattern_) piece->text = U"(?:" + piece->text + U")";
      ++piece->depth;
    }
    if (writePattern_) AppendQuantifier(min, max, &piece->text);
    piece->singleItem = false;
  }

  // A bracket expression, from [ or [^ to its ]. As in std, a ] first is a
  // member, - is a member first, last or as a range end, a range starts at
  // a character or a collating element but ends only at a character, and
  // backslash is an ordinary member.
  Piece ReadBracket() {
    const bool negated = scanner_.token() == ExtendedToken::kNegatedBracketOpen;
    Take();
    RangeList members;
    // Under case folding: where the members the bracket spells out (not
    // those of a class) begin in members, for closing them.
    std::vector<size_t> classEnds;  // members [classBegin, classEnd) of classes
    std::vector<size_t> classBegins;
    enum class Last { kNothing, kChar, kClass };
    Last last = Last::kNothing;
    WChar lastChar = 0;
    // A character is held back while it may still start a range.
    const auto pushChar = [&](WChar c) {
      if (last == Last::kChar) members.push_back({lastChar, lastChar});
      lastChar = c;
      last = Last::kChar;
    };
    const auto pushClass = [&] {
      if (last == Last::kChar) members.push_back({lastChar, lastChar});
      last = Last::kClass;
    };

    if (scanner_.token() == ExtendedToken::kChar) {
      pushChar(scanner_.value());
      Take();
    } else if (scanner_.token() == ExtendedToken::kDash) {
      pushChar(U'-');
      Take();
    }
    bool open = true;
    while (open) {
      const size_t offset = scanner_.offset();
      switch (scanner_.token()) {
        case ExtendedToken::kBracketClose:
          Take();
          open = false;
          break;
        case ExtendedToken::kCollatingName: {
          const WStringView name = scanner_.text();
          Take();
          WChar c = 0;
          if (!LookupCollatingElement(name, &c)) {
            Fail(RegexErrorCode::kCollate, "unknown collating element", offset);
          }
          pushChar(c);
          break;
        }
        case ExtendedToken::kEquivalenceName: {
          const WStringView name = scanner_.text();
          Take();
          WChar c = 0;
          if (!LookupCollatingElement(name, &c)) {
            Fail(RegexErrorCode::kCollate, "unknown equivalence class", offset);
          }
          pushClass();
          const RangeList equivalents = EquivalenceClass(c);
          members.insert(members.end(), equivalents.begin(), equivalents.end());
          break;
        }
        case ExtendedToken::kClassName: {
          const WStringView name = scanner_.text();
          Take();
          pushClass();
          classBegins.push_back(members.size());
          if (!LookupClassRanges(name, &members)) {
            Fail(RegexErrorCode::kCollate, "unknown character class", offset);
          }
          classEnds.push_back(members.size());
          break;
        }
        case ExtendedToken::kChar: {
          const WChar c = scanner_.value();
          Take();
          pushChar(c);
          break;
        }
        case ExtendedToken::kDash:
          Take();
          if (scanner_.token() == ExtendedToken::kBracketClose) {
            Take();
            pushChar(U'-');
            open = false;
          } else if (last == Last::kClass) {
            Fail(RegexErrorCode::kRange, "range starts at a class", offset);
          } else if (last == Last::kChar) {
            WChar end = U'-';
            if (scanner_.token() == ExtendedToken::kChar) {
              end = scanner_.value();
            } else if (scanner_.token() != ExtendedToken::kDash) {
              FailHere(RegexErrorCode::kRange, "invalid end of range");
            }
            Take();
            if (lastChar > end) Fail(RegexErrorCode::kRange, "reversed range", offset);
            members.push_back({lastChar, end});
            last = Last::kNothing;
          } else {
            Fail(RegexErrorCode::kRange, "'-' inside a bracket", offset);
          }
          break;
        default:  // only the end of the pattern is left
          FailHere(RegexErrorCode::kBrack, "unterminated bracket");
      }
    }
    if (last == Last::kChar) members.push_back({lastChar, lastChar});
    AddStates(1);

    if (folded_) members = CloseSpelledMembers(members, classBegins, classEnds);

    Piece piece;
    piece.text = EmitRanges(negated ? ComplementRanges(members) : members);
    piece.inserted = piece.live = 1;
    if (piece.text.front() != U'[') {  // the class that matches nothing
      piece.depth = 1;
      piece.singleItem = false;
    }
    if (!writePattern_) piece.text.clear();
    piece.facts = PieceFacts::AnyCharacter();
    onlySpelledChars_ = false;
    return piece;
  }

  // members with the members spelled out (all but [classBegins[k],
  // classEnds[k])) closed under case folding; the classes' members as they are.
  static RangeList CloseSpelledMembers(const RangeList& members,
                                       const std::vector<size_t>& classBegins,
                                       const std::vector<size_t>& classEnds) {
    RangeList spelled;
    RangeList classes;
    size_t k = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      while (k < classEnds.size() && i >= classEnds[k]) ++k;
      const bool inClass = k < classEnds.size() && i >= classBegins[k];
      (inClass ? classes : spelled).push_back(members[i]);
    }
    RangeList closed = CloseUnderCaseFolding(spelled);
    closed.insert(closed.end(), classes.begin(), classes.end());
    return NormalizeRanges(std::move(closed));
  }

  ExtendedScanner scanner_;
  const size_t patternSize_;
  const bool writePattern_;
  const bool summarize_ = !writePattern_;  // gathers the pieces' facts
  const bool folded_;
  std::vector<bool> exactAt_;  // under folding: PlaceholderTokens
  std::vector<OpenGroup> groups_;
  int64_t states_ = kInitialStates;
  bool countTooLarge_ = false;
  size_t countOffset_ = 0;
  // For the summary.
  PlaceholderReader placeholders_;
  bool onlySpelledChars_ = true;
};

}  // namespace

WString TranslateExtended(WStringView pattern, CaseMatching caseMatching) {
  Translator translator(pattern, Translator::Output::kPattern, PlaceholderList::kLeaveOut,
                        caseMatching);
  translator.Run();
  return translator.Pattern();
}

// Most rules are plain text: the scanner alone tells, without the parser's
// structures, and gives what the parser would. Anything else, an error
// included, is left to the parser.
std::optional<RuleSummary> SummarizePlainText(WStringView rule, PlaceholderList list) {
  // The whole-rule group, each character, the alternative's end, the final
  // states.
  if (static_cast<int64_t>(rule.size()) + kInitialStates + 1 + kFinalStates > kStateLimit) {
    return std::nullopt;
  }
  WString text;
  text.reserve(rule.size());
  PlaceholderReader placeholders(list);
  if (std::all_of(rule.begin(), rule.end(), ExtendedScanner::IsOrdinary)) {
    // No escape: each character is a token of its own.
    if (list == PlaceholderList::kRead) {
      for (size_t i = 0; i < rule.size(); ++i) placeholders.Note(rule[i], i, i + 1);
    }
    text.assign(rule);
  } else {
    try {
      ExtendedScanner scanner(rule);
      while (scanner.token() == ExtendedToken::kChar) {
        const WChar c = scanner.value();
        const size_t start = scanner.offset();
        scanner.Advance();
        placeholders.Note(c, start, scanner.offset());
        text.push_back(c);
      }
      if (scanner.token() != ExtendedToken::kEnd) return std::nullopt;
    } catch (const RegexError&) {
      return std::nullopt;
    }
  }
  RuleSummary summary;
  summary.anyFirst = false;
  if (!text.empty()) summary.firstChars.push_back(text.front());
  summary.nullable = text.empty();
  summary.literalText = std::move(text);
  summary.placeholders = placeholders.Take();
  return summary;
}

RuleSummary SummarizeExtended(WStringView rule, PlaceholderList placeholders,
                              CaseMatching caseMatching) {
  if (std::optional<RuleSummary> plain = SummarizePlainText(rule, placeholders)) {
    if (caseMatching == CaseMatching::kFolded) AddCaseVariants(plain->firstChars);
    return std::move(*plain);
  }
  Translator translator(rule, Translator::Output::kSummaryOnly, placeholders, caseMatching);
  translator.Run();
  return translator.Summary();
}

}  // namespace lumen::regex
