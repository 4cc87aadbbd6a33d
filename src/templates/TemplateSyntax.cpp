#include "templates/TemplateSyntax.h"

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"

namespace lumen::templates {

namespace {

using Kind = SyntaxNode::Kind;

bool IsSpecial(WChar c) {
  switch (c) {
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U'|':
    case U';':
    case U'<':
    case U'>':
    case U'{':
    case U'}': return true;
    default: return false;
  }
}

class Parser {
 public:
  explicit Parser(WStringView text) : text_(text) {}

  ParsedTemplate Run() {
    ParsedTemplate out;
    out.root = Template(0, U'\0');
    if (!error_ && pos_ < text_.size()) Fail(pos_, std::string("unexpected '") + Char(pos_) + "'");
    out.error = error_;
    return out;
  }

 private:
  std::string Char(size_t at) const { return WideToUtf8(text_.substr(at, 1)); }

  void Fail(size_t at, std::string message) {
    if (!error_) error_ = SyntaxError{at, std::move(message)};
  }

  // alternatives up to close (or the end when close is 0), with ';' parts
  // when parts is given.
  SyntaxNode Template(size_t depth, WChar close, std::vector<SyntaxNode>* parts = nullptr) {
    SyntaxNode alternatives;
    alternatives.kind = Kind::kAlternatives;
    alternatives.offset = pos_;
    alternatives.children.push_back(Sequence(depth, close));
    while (!error_ && pos_ < text_.size()) {
      const WChar c = text_[pos_];
      if (c == U'|') {
        ++pos_;
        alternatives.children.push_back(Sequence(depth, close));
      } else if (c == U';' && parts != nullptr) {
        ++pos_;
        parts->push_back(std::move(alternatives));
        alternatives = SyntaxNode{};
        alternatives.kind = Kind::kAlternatives;
        alternatives.offset = pos_;
        alternatives.children.push_back(Sequence(depth, close));
      } else {
        break;
      }
    }
    return alternatives;
  }

  SyntaxNode Sequence(size_t depth, WChar close) {
    SyntaxNode sequence;
    sequence.kind = Kind::kSequence;
    sequence.offset = pos_;
    while (!error_ && pos_ < text_.size()) {
      const size_t at = pos_;
      const WChar c = text_[pos_];
      if (c == U'|' || (c == U';' && close == U')')) break;
      if (c == close) break;
      if (IsWhiteSpace(c)) {
        while (pos_ < text_.size() && IsWhiteSpace(text_[pos_])) ++pos_;
        SyntaxNode space;
        space.kind = Kind::kSpace;
        space.offset = at;
        sequence.children.push_back(std::move(space));
      } else if (c == U'(' || c == U'[') {
        sequence.children.push_back(Group(depth));
      } else if (c == U'<' || c == U'{') {
        sequence.children.push_back(Reference());
      } else if (IsSpecial(c)) {
        if (c == U';') {
          Fail(at, "';' outside a group");
        } else {
          Fail(at, std::string("unexpected '") + Char(at) + "'");
        }
      } else {
        SyntaxNode text;
        text.kind = Kind::kText;
        text.offset = at;
        while (pos_ < text_.size() && !IsSpecial(text_[pos_]) && !IsWhiteSpace(text_[pos_])) {
          text.text.push_back(text_[pos_++]);
        }
        sequence.children.push_back(std::move(text));
      }
    }
    return sequence;
  }

  SyntaxNode Group(size_t depth) {
    const size_t at = pos_;
    const bool optional = text_[pos_] == U'[';
    const WChar close = optional ? U']' : U')';
    ++pos_;
    if (depth + 1 > kMaxTemplateNesting) {
      Fail(at, "groups nested more than " + std::to_string(kMaxTemplateNesting) + " deep");
      return {};
    }
    std::vector<SyntaxNode> parts;
    SyntaxNode last = Template(depth + 1, close, optional ? nullptr : &parts);
    if (error_) return {};
    if (pos_ >= text_.size() || text_[pos_] != close) {
      Fail(at, std::string("'") + Char(at) + "' is never closed");
      return {};
    }
    ++pos_;
    if (optional) {
      last.offset = at;
      last.children.push_back(SyntaxNode{});  // the empty alternative
      last.children.back().offset = pos_ - 1;
      return last;
    }
    if (parts.empty()) {
      last.offset = at;
      return last;
    }
    parts.push_back(std::move(last));
    if (parts.size() > kMaxPermutationParts) {
      Fail(at, "a permutation of " + std::to_string(parts.size()) + " parts (at most " +
                   std::to_string(kMaxPermutationParts) + ")");
      return {};
    }
    SyntaxNode permutation;
    permutation.kind = Kind::kPermutation;
    permutation.offset = at;
    permutation.children = std::move(parts);
    return permutation;
  }

  SyntaxNode Reference() {
    const size_t at = pos_;
    const bool list = text_[pos_] == U'{';
    const WChar close = list ? U'}' : U'>';
    ++pos_;
    WString name;
    while (pos_ < text_.size() && text_[pos_] != close) {
      const WChar c = text_[pos_];
      if (c == U'<' || c == U'{' || c == U'>' || c == U'}') break;
      name.push_back(c);
      ++pos_;
    }
    if (pos_ >= text_.size() || text_[pos_] != close) {
      Fail(at, std::string("'") + Char(at) + "' is never closed");
      return {};
    }
    ++pos_;
    SyntaxNode node;
    node.offset = at;
    if (!list) {
      node.kind = Kind::kRule;
      node.name = WideToUtf8(name);
      if (name.empty()) Fail(at, "an expansion rule without a name");
      return node;
    }
    node.kind = Kind::kList;
    const size_t colon = name.find(U':');
    node.name = WideToUtf8(name.substr(0, colon));
    node.slot = colon == WString::npos ? node.name : WideToUtf8(name.substr(colon + 1));
    if (node.name.empty() || node.slot.empty()) Fail(at, "a list without a name");
    return node;
  }

  WStringView text_;
  size_t pos_ = 0;
  std::optional<SyntaxError> error_;
};

}  // namespace

ParsedTemplate ParseTemplate(WStringView text) { return Parser(text).Run(); }

}  // namespace lumen::templates
