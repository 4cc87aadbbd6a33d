#include "parser/RuleStart.h"

#include <algorithm>
#include <optional>

namespace lumen {

namespace {

// FIRST and nullable of a piece of a rule.
struct Start {
  bool any = false;
  std::vector<WChar> chars;
  bool nullable = true;  // the empty sequence

  void Concat(const Start& next) {
    // Only while everything so far may be empty does the next piece start
    // the match.
    if (!nullable) return;
    any = any || next.any;
    chars.insert(chars.end(), next.chars.begin(), next.chars.end());
    nullable = next.nullable;
  }
  void Alternate(const Start& other) {
    any = any || other.any;
    chars.insert(chars.end(), other.chars.begin(), other.chars.end());
    nullable = nullable || other.nullable;
  }
};

bool IsLiteralEscape(WChar c) {
  switch (c) {
    case U'.': case U'[': case U'(': case U')': case U'*': case U'+': case U'?':
    case U'{': case U'|': case U'^': case U'$': case U'\\':
      return true;
    default:
      return false;
  }
}

// Recursive descent over alternation, concatenation and pieces. A rule that
// compiled nests at most a few hundred groups deep, so the recursion is
// bounded.
class Reader {
 public:
  explicit Reader(WStringView rule) : rule_(rule) {}

  // The whole rule, or nothing when some part is not read surely.
  std::optional<Start> Read() {
    std::optional<Start> s = Alternation(0);
    if (!s || pos_ != rule_.size()) return std::nullopt;
    return s;
  }

 private:
  std::optional<Start> Alternation(int depth) {
    if (depth > 300) return std::nullopt;
    std::optional<Start> result = Concatenation(depth);
    if (!result) return std::nullopt;
    while (pos_ < rule_.size() && rule_[pos_] == U'|') {
      ++pos_;
      std::optional<Start> next = Concatenation(depth);
      if (!next) return std::nullopt;
      result->Alternate(*next);
    }
    return result;
  }

  std::optional<Start> Concatenation(int depth) {
    Start result;  // empty: nullable, no characters
    while (pos_ < rule_.size() && rule_[pos_] != U'|' && rule_[pos_] != U')') {
      std::optional<Start> piece = Piece(depth);
      if (!piece) return std::nullopt;
      result.Concat(*piece);
    }
    return result;
  }

  std::optional<Start> Piece(int depth) {
    std::optional<Start> atom = Atom(depth);
    if (!atom) return std::nullopt;
    while (pos_ < rule_.size()) {
      const WChar c = rule_[pos_];
      if (c == U'*' || c == U'?') {
        atom->nullable = true;
        ++pos_;
      } else if (c == U'+') {
        ++pos_;
      } else if (c == U'{') {
        std::optional<bool> zero = IntervalAllowsZero();
        if (!zero) return std::nullopt;
        if (*zero) atom->nullable = true;
      } else {
        break;
      }
    }
    return atom;
  }

  // Reads {m}, {m,} or {m,n}; true when m is 0.
  std::optional<bool> IntervalAllowsZero() {
    ++pos_;  // '{'
    size_t digits = 0;
    bool zero = true;
    while (pos_ < rule_.size() && rule_[pos_] >= U'0' && rule_[pos_] <= U'9') {
      if (rule_[pos_] != U'0') zero = false;
      ++pos_;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (pos_ < rule_.size() && rule_[pos_] == U',') {
      ++pos_;
      while (pos_ < rule_.size() && rule_[pos_] >= U'0' && rule_[pos_] <= U'9') ++pos_;
    }
    if (pos_ >= rule_.size() || rule_[pos_] != U'}') return std::nullopt;
    ++pos_;
    return zero;
  }

  std::optional<Start> Atom(int depth) {
    const WChar c = rule_[pos_];
    Start s;
    switch (c) {
      case U'(': {
        ++pos_;
        std::optional<Start> inner = Alternation(depth + 1);
        if (!inner || pos_ >= rule_.size() || rule_[pos_] != U')') return std::nullopt;
        ++pos_;
        return inner;
      }
      case U'^':
      case U'$':
        // Zero-width: read as the empty sequence, which only widens.
        ++pos_;
        return s;
      case U'.':
        ++pos_;
        s.any = true;
        s.nullable = false;
        return s;
      case U'\\':
        if (pos_ + 1 >= rule_.size() || !IsLiteralEscape(rule_[pos_ + 1])) return std::nullopt;
        s.chars.push_back(rule_[pos_ + 1]);
        s.nullable = false;
        pos_ += 2;
        return s;
      case U'[':
      case U']':
      case U'{':
      case U'}':
      case U'*':
      case U'+':
      case U'?':
      case U'\0':
        return std::nullopt;  // brackets, or a character std may read its own way
      default:
        s.chars.push_back(c);
        s.nullable = false;
        ++pos_;
        return s;
    }
  }

  WStringView rule_;
  size_t pos_ = 0;
};

}  // namespace

bool RuleStart::MayMatch(WStringView text) const {
  if (text.empty()) return nullable;
  if (anyFirst) return true;
  return std::binary_search(firstChars.begin(), firstChars.end(), text.front());
}

RuleStart ReadRuleStart(WStringView rule) {
  std::optional<Start> s = Reader(rule).Read();
  RuleStart start;
  if (!s) return start;  // any character, maybe empty
  start.anyFirst = s->any;
  start.nullable = s->nullable;
  if (!s->any) {
    std::sort(s->chars.begin(), s->chars.end());
    s->chars.erase(std::unique(s->chars.begin(), s->chars.end()), s->chars.end());
    start.firstChars = std::move(s->chars);
  }
  return start;
}

}  // namespace lumen
