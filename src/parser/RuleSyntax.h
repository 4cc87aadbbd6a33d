// Character classes of the POSIX extended rule syntax that the parser's
// shortcuts read without compiling a rule.
#ifndef LUMEN_PARSER_RULE_SYNTAX_H_
#define LUMEN_PARSER_RULE_SYNTAX_H_

#include "common/WideString.h"

namespace lumen {

// False for the characters with a meaning of their own in a rule (and the
// zero character, which a rule may not hold).
inline bool IsOrdinaryRuleChar(WChar c) {
  // The special characters, listed together.
  // clang-format off
  switch (c) {
    case U'.': case U'[': case U']': case U'\\': case U'(': case U')': case U'*':
    case U'+': case U'?': case U'{': case U'}': case U'|': case U'^': case U'$':
    case U'\0':
      return false;
    default:
      return true;
  }
  // clang-format on
}

// True for the characters whose escape stands for the character itself;
// any other escape (\] and \} among them) is refused or means more.
inline bool IsLiteralRuleEscape(WChar c) {
  // The escapable characters, listed together.
  // clang-format off
  switch (c) {
    case U'.': case U'[': case U'(': case U')': case U'*': case U'+': case U'?':
    case U'{': case U'|': case U'^': case U'$': case U'\\':
      return true;
    default:
      return false;
  }
  // clang-format on
}

}  // namespace lumen

#endif  // LUMEN_PARSER_RULE_SYNTAX_H_
