/*
 * Cuts an extended pattern into tokens, one per Advance, with a small state machine. Advance deals
 * with the end of the pattern, then hands over by mode_: normal text, an interval or a bracket,
 * since the same character means different things in each. The scan methods set the mode for the
 * next token and leave the result in token_ with value_ or text_. Whether the tokens come in a
 * sensible order is left to the parser.
 */
#include "regex/ExtendedScanner.h"

namespace lumen::regex {

namespace {

// The characters a backslash makes literal. In strict ISO mode std refuses
// every other escape, } and ] included (error_escape).
bool IsEscapable(WChar c) {
  // These are the twelve characters IsOrdinary calls special, so an escape serves only to spell
  // one of them literally.
  switch (c) {
    case U'$':
    case U'(':
    case U')':
    case U'*':
    case U'+':
    case U'.':
    case U'?':
    case U'[':
    case U'\\':
    case U'^':
    case U'{':
    case U'|': return true;
    default: return false;
  }
}

// ParseCount subtracts U'0' from each unit of a count, so nothing but 0 to 9 may pass here.
bool IsAsciiDigit(WChar c) { return c >= U'0' && c <= U'9'; }

}  // namespace

// pattern_ and text_ are views, so the pattern's characters must outlive the scanner.
ExtendedScanner::ExtendedScanner(WStringView pattern) : pattern_(pattern) { Advance(); }

void ExtendedScanner::Fail(RegexErrorCode code, const char* reason) const {
  // The offset is where the failing token starts, however far pos_ has moved: a\q reports 1.
  throw RegexError(code, std::string(reason) + " at offset " + std::to_string(tokenStart_));
}

void ExtendedScanner::ScanOther() {
  if (mode_ == Mode::kInterval) {
    ScanInterval();
  } else {
    ScanBracket();
  }
}

void ExtendedScanner::ScanNormal() {
  // Advance has ruled out the end of the pattern, so this read, like the first one in ScanInterval
  // and ScanBracket, needs no check.
  const WChar c = pattern_[pos_++];
  if (IsOrdinary(c)) {
    // ] and } outside their constructs are ordinary characters.
    token_ = ExtendedToken::kChar;
    value_ = c;
    return;
  }
  switch (c) {
    case U'\\': {
      if (pos_ == pattern_.size()) Fail(RegexErrorCode::kEscape, "backslash at the end");
      const WChar escaped = pattern_[pos_];
      if (!IsEscapable(escaped)) Fail(RegexErrorCode::kEscape, "invalid escape");
      ++pos_;
      token_ = ExtendedToken::kChar;
      value_ = escaped;
      return;
    }
    case U'^': token_ = ExtendedToken::kLineBegin; return;
    case U'$': token_ = ExtendedToken::kLineEnd; return;
    case U'.': token_ = ExtendedToken::kAnyChar; return;
    case U'*': token_ = ExtendedToken::kStar; return;
    case U'+': token_ = ExtendedToken::kPlus; return;
    case U'?': token_ = ExtendedToken::kQuestion; return;
    case U'|': token_ = ExtendedToken::kAlternation; return;
    case U'(': token_ = ExtendedToken::kGroupOpen; return;
    case U')': token_ = ExtendedToken::kGroupClose; return;
    case U'{':
      token_ = ExtendedToken::kIntervalOpen;
      mode_ = Mode::kInterval;
      return;
    case U'[':
      if (pos_ < pattern_.size() && pattern_[pos_] == U'^') {
        ++pos_;
        token_ = ExtendedToken::kNegatedBracketOpen;
      } else {
        token_ = ExtendedToken::kBracketOpen;
      }
      mode_ = Mode::kBracketStart;
      return;
    // Must stay in step with IsOrdinary: a character refused there but without a case here would
    // be reported as a NUL.
    default: Fail(RegexErrorCode::kNull, "NUL character in pattern");
  }
}

void ExtendedScanner::ScanInterval() {
  const WChar c = pattern_[pos_];
  if (IsAsciiDigit(c)) {
    const size_t start = pos_;
    while (pos_ < pattern_.size() && IsAsciiDigit(pattern_[pos_])) ++pos_;
    token_ = ExtendedToken::kCount;
    // {12,} gives "12", a comma and the close; the digits stay text, and ReadInterval checks their
    // order and value.
    text_ = pattern_.substr(start, pos_ - start);
    return;
  }
  ++pos_;
  if (c == U',') {
    token_ = ExtendedToken::kComma;
  } else if (c == U'}') {
    token_ = ExtendedToken::kIntervalClose;
    mode_ = Mode::kNormal;
  } else {
    Fail(RegexErrorCode::kBadBrace, "unexpected character in interval");
  }
}

void ExtendedScanner::ScanBracket() {
  // Read before the mode changes, so only the first token counts as the start: []a] holds ] and a.
  const bool atStart = mode_ == Mode::kBracketStart;
  mode_ = Mode::kBracket;
  const WChar c = pattern_[pos_];
  if (c == U']') {
    ++pos_;
    // A ] first in the bracket is a member, not its end.
    if (atStart) {
      token_ = ExtendedToken::kChar;
      value_ = c;
    } else {
      token_ = ExtendedToken::kBracketClose;
      mode_ = Mode::kNormal;
    }
    return;
  }
  if (c == U'[') {
    if (pos_ + 1 == pattern_.size()) Fail(RegexErrorCode::kBrack, "unterminated bracket");
    const WChar next = pattern_[pos_ + 1];
    if (next == U':' || next == U'.' || next == U'=') {
      ScanBracketName(next);
      return;
    }
  }
  ++pos_;
  // Backslash, ^ (past the start) and NUL are members like any other.
  token_ = c == U'-' ? ExtendedToken::kDash : ExtendedToken::kChar;
  value_ = c;
}

// [:name:], [.name.] or [=name=]: the name runs to the first delimiter,
// which must be followed by ].
void ExtendedScanner::ScanBracketName(WChar delimiter) {
  const RegexErrorCode code = delimiter == U':' ? RegexErrorCode::kCtype : RegexErrorCode::kCollate;
  const size_t nameStart = pos_ + 2;
  const size_t close = pattern_.find(delimiter, nameStart);
  // npos must be tested first, as npos + 1 wraps to 0.
  if (close == WStringView::npos || close + 1 == pattern_.size() || pattern_[close + 1] != U']') {
    Fail(code, delimiter == U':' ? "unterminated character class name"
                                 : "unterminated collating element or equivalence class");
  }
  text_ = pattern_.substr(nameStart, close - nameStart);
  // In [[:alpha:]] nameStart is 3 and close is 8, so scanning resumes at 10, the outer ].
  pos_ = close + 2;
  token_ = delimiter == U':'   ? ExtendedToken::kClassName
           : delimiter == U'.' ? ExtendedToken::kCollatingName
                               : ExtendedToken::kEquivalenceName;
}

}  // namespace lumen::regex
