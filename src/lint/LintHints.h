// The linter's hints: the known name a misspelt member most likely meant,
// and the forms of an intent rule that read otherwise than their author
// most likely meant, each with the form to write instead.
#ifndef LUMEN_LINT_LINT_HINTS_H_
#define LUMEN_LINT_LINT_HINTS_H_

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::lint {

// The member of known that name most likely misspells, or "" for none.
// Close means equal but for ASCII case, or at most two edits apart (ASCII
// case aside) while the edits are fewer than half of name's length, either
// from a known name or from one of its camel-case tails of four characters
// or more ("rules" for "regexRules", "entries" for "variableEntrys"). The
// whole name is preferred over a tail, then the fewer edits, then the
// first in known's order.
std::string ClosestName(const std::string& name, const std::set<std::string>& known);

// text with its ASCII letters lower-cased (UTF-8 sequences unchanged).
std::string FoldAsciiCase(std::string_view text);

// True for a character the linter calls whitespace in a word: ASCII
// whitespace, no-break spaces, the Unicode spaces U+2000-U+200B, U+3000
// and U+FEFF.
bool IsSpaceChar(char32_t c);

// One form of a rule that does not do what it seems to.
struct RuleForm {
  const char* kind;     // "placeholder" or "syntax"
  std::string message;  // the form, what it does instead, what to write
};

// The misread forms of a rule (its UTF-8 text), in the order they appear:
//  - "placeholder": "{name}" or "\{name}" where "<name>" was meant (a bare
//    "{name}" is a bad interval, "\{name}" spells the braces); "${name}" is
//    left to the linter's own finding about variables in rules;
//  - "syntax": "\d", "\w", "\s" and their negations (an error outside
//    brackets, two ordinary characters inside), and "(?" groups such as
//    the inline flag "(?i)" (no such group exists: the rule does not
//    compile, and matching is always case-sensitive).
// Forms that do what they seem ("\.", "[[:digit:]]", "a{2,3}") are not
// listed.
std::vector<RuleForm> MisreadRuleForms(std::string_view rule);

// The name of the first "${name}" of a rule, or "" when it has none or the
// braces are not closed.
std::string FirstVariableName(std::string_view rule);

}  // namespace lumen::lint

#endif  // LUMEN_LINT_LINT_HINTS_H_
