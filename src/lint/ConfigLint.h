// The configuration linter behind lumen_check_config (lumen_nlu.h) and
// lumen-nlu check. It only reads: nothing it does changes what the engine
// does with the same text.
//
// Errors (the engine will not do what the text seems to ask):
//  - "json": the text is not JSON, or its root is not an object;
//  - "utf8": a text the engine holds wide is not UTF-8 (the whole
//    configuration is then rejected);
//  - "variable" / "pattern": a variable or a regular-expression vocabulary
//    pattern does not expand (an unknown ${name}, or an empty text), which
//    stops the tagger from compiling any pattern at all, or a pattern does
//    not compile (that pattern is left out);
//  - "rule": an intent rule does not compile (every query that reaches it
//    fails), or names a placeholder that is no slot tag of its intent.
// Warnings (legal, but most likely a mistake):
//  - "type": a member of a type the reader silently passes over;
//  - "member": a member the reader does not know (with the known member it
//    most likely misspells, see ClosestName), or a duplicate;
//  - "slot": a slot tag that no vocabulary or regular-expression
//    vocabulary provides;
//  - "intent": an intent without rules or without slots (it never matches);
//  - "word": an empty vocabulary word, an empty vocabulary, or a word with
//    whitespace around it;
//  - "rule": "${...}" in a rule (rules are never expanded), or rules that
//    hold no placeholder and could match none (they never match);
//  - "duplicate": a rule that another intent holds too, where the intent
//    key that sorts first wins the tie;
//  - "placeholder" / "syntax": forms of a rule that read otherwise than
//    they seem ("{name}", "\d", "(?i)", see MisreadRuleForms);
//  - "text": text after a zero byte, which the reader never sees;
//  - "value": a "values" or "valueKinds" entry that names no vocabulary, a
//    "values" word that is no word of its word vocabulary, a kind that
//    does not exist, a word vocabulary none of whose words reads as its
//    kind (values/ValueReaders.h).
// Infos (worth knowing, rarely a mistake):
//  - "case": words of one vocabulary that differ only in ASCII case;
//  - "unused": black lists and slot names, which the engine never
//    consults; each said once for the whole configuration;
//  - "value": some words of a word vocabulary do not read as its kind.
#ifndef LUMEN_LINT_CONFIG_LINT_H_
#define LUMEN_LINT_CONFIG_LINT_H_

#include <string>
#include <vector>

#include "lint/Finding.h"

namespace lumen::lint {

// The findings for a configuration text (all of it, zero bytes included),
// each with its line and column: ordered by position, but for a text that
// is not JSON, whose zero byte's warning (when it has one) comes before its
// "json" error.
std::vector<Finding> LintConfig(const std::string& text);

}  // namespace lumen::lint

#endif  // LUMEN_LINT_CONFIG_LINT_H_
