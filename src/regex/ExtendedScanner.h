// The tokens of a POSIX extended pattern, as std::wregex(extended) reads
// them in strict ISO mode. Internal to the extended translator.
//
// The scanner always holds the token after the last one the parser took:
// taking a token scans the next, so a lexical error in it (an escape, a NUL,
// a bad interval character) is raised before the parser acts on the token it
// took. std works the same way, and the order decides which error a broken
// pattern reports.
#ifndef LUMEN_COMMON_REGEX_EXTENDED_SCANNER_H_
#define LUMEN_COMMON_REGEX_EXTENDED_SCANNER_H_

#include <cstddef>
#include <string>

#include "common/WideString.h"
#include "regex/RegexError.h"

namespace lumen::regex {

enum class ExtendedToken {
  kEnd,
  kChar,          // a literal character (value())
  kAnyChar,       // .
  kLineBegin,     // ^
  kLineEnd,       // $
  kAlternation,   // |
  kGroupOpen,     // (
  kGroupClose,    // )
  kStar,          // *
  kPlus,          // +
  kQuestion,      // ?
  kIntervalOpen,  // {  (the tokens up to } are interval tokens)
  // Inside an interval.
  kCount,          // a run of decimal digits (text())
  kComma,          // ,
  kIntervalClose,  // }
  // Opening and inside a bracket expression.
  kBracketOpen,         // [
  kNegatedBracketOpen,  // [^
  kBracketClose,        // ]
  kDash,                // -
  kClassName,           // [:name:]  (text() is the name)
  kCollatingName,       // [.name.]
  kEquivalenceName,     // [=name=]
};

class ExtendedScanner {
 public:
  // Scans the first token. Throws RegexError for a lexical error in it.
  explicit ExtendedScanner(WStringView pattern);

  ExtendedToken token() const { return token_; }
  // The character of a kChar token.
  WChar value() const { return value_; }
  // The digits of a kCount token, the name of a bracket name token.
  WStringView text() const { return text_; }
  // Offset of the current token in the pattern.
  size_t offset() const { return tokenStart_; }

  // Moves to the next token. Throws RegexError for a lexical error in it.
  void Advance() {
    tokenStart_ = pos_;
    text_ = WStringView();
    if (pos_ == pattern_.size()) {
      token_ = ExtendedToken::kEnd;
    } else if (mode_ == Mode::kNormal) {
      ScanNormal();
    } else {
      ScanOther();
    }
  }

  [[noreturn]] void Fail(RegexErrorCode code, const char* reason) const;

  // True for a character that, outside brackets and intervals, is a kChar
  // token of itself: neither special (\ ^ $ . * + ? | ( ) { [) nor NUL.
  static bool IsOrdinary(WChar c) {
    switch (c) {
      case U'\\':
      case U'^':
      case U'$':
      case U'.':
      case U'*':
      case U'+':
      case U'?':
      case U'|':
      case U'(':
      case U')':
      case U'{':
      case U'[':
      case 0: return false;
      default: return true;
    }
  }

 private:
  enum class Mode { kNormal, kInterval, kBracketStart, kBracket };

  void ScanNormal();
  void ScanOther();
  void ScanInterval();
  void ScanBracket();
  void ScanBracketName(WChar delimiter);

  WStringView pattern_;
  size_t pos_ = 0;  // first unit not yet scanned
  Mode mode_ = Mode::kNormal;
  ExtendedToken token_ = ExtendedToken::kEnd;
  WChar value_ = 0;
  WStringView text_;
  size_t tokenStart_ = 0;
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_EXTENDED_SCANNER_H_
