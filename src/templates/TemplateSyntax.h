// The syntax of a sentence template (docs/templates.md), read into a tree:
//
//   template     := alternative ('|' alternative)*
//   alternative  := item*
//   item         := text | space | '(' group ')' | '[' template ']'
//                 | '<' name '>' | '{' list (':' slot)? '}'
//   group        := template (';' template)*    two or more parts: any order
//
// A run of white space is one template space; text is any other character
// but ( ) [ ] | ; < > { }. `[a]` is `(a|)`. The engine (TemplateProgram)
// and the linter read templates through this one parser.
#ifndef LUMEN_TEMPLATES_TEMPLATE_SYNTAX_H_
#define LUMEN_TEMPLATES_TEMPLATE_SYNTAX_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/WideString.h"

namespace lumen::templates {

// The most parts a permutation may have (5! orders).
inline constexpr size_t kMaxPermutationParts = 5;
// The deepest nesting of groups a template may have.
inline constexpr size_t kMaxTemplateNesting = 32;

struct SyntaxNode {
  enum class Kind {
    kText,          // text: the characters, as written
    kSpace,         // a template space
    kSequence,      // children one after the other
    kAlternatives,  // one of children (an empty sequence: nothing)
    kPermutation,   // children in any order, a template space between them
    kRule,          // <name>
    kList,          // {name} or {name:slot}
  };
  Kind kind = Kind::kSequence;
  WString text;
  std::string name;  // the rule or the list
  std::string slot;  // the list's slot name (the list's name without a colon)
  std::vector<SyntaxNode> children;
  size_t offset = 0;  // of the node's first character in the template, in code points
};

struct SyntaxError {
  size_t offset = 0;  // in code points
  std::string message;
};

struct ParsedTemplate {
  SyntaxNode root;  // a kAlternatives node when the template is well formed
  std::optional<SyntaxError> error;
};

// Reads a template. A permutation of more than kMaxPermutationParts parts
// is an error, as is nesting deeper than kMaxTemplateNesting.
ParsedTemplate ParseTemplate(WStringView text);

// Calls visit(node) for every kRule and kList node of root, in order.
template <typename Visit>
void ForEachReference(const SyntaxNode& root, Visit&& visit) {
  if (root.kind == SyntaxNode::Kind::kRule || root.kind == SyntaxNode::Kind::kList) visit(root);
  for (const SyntaxNode& child : root.children) ForEachReference(child, visit);
}

}  // namespace lumen::templates

#endif  // LUMEN_TEMPLATES_TEMPLATE_SYNTAX_H_
