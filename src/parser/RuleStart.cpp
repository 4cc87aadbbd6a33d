#include "parser/RuleStart.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "parser/RuleSyntax.h"

namespace lumen {

namespace {

using Clause = std::vector<WString>;

// Stretches shorter than this are in nearly every text: no use as a filter.
constexpr size_t kMinStretch = 2;

// FIRST and nullable of a piece of a rule, and the clauses every match of
// it satisfies. literal holds the piece's text when it is one plain
// character (so that neighbours join into stretches).
struct Start {
  bool any = false;
  std::vector<WChar> chars;
  bool nullable = true;  // the empty sequence
  std::vector<Clause> required;
  std::optional<WChar> literal;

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

// The most selective clause of a branch: the one whose shortest stretch is
// longest. Empty when the branch requires nothing.
const Clause* BestClause(const std::vector<Clause>& clauses) {
  const Clause* best = nullptr;
  size_t bestShortest = 0;
  for (const Clause& c : clauses) {
    size_t shortest = SIZE_MAX;
    for (const WString& s : c) shortest = std::min(shortest, s.size());
    if (best == nullptr || shortest > bestShortest) {
      best = &c;
      bestShortest = shortest;
    }
  }
  return best;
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
    if (pos_ >= rule_.size() || rule_[pos_] != U'|') return result;
    // Every branch must give a clause; their union is the one clause of the
    // alternation.
    const Clause* first = BestClause(result->required);
    std::optional<Clause> joined;
    if (first != nullptr) joined = *first;
    while (pos_ < rule_.size() && rule_[pos_] == U'|') {
      ++pos_;
      std::optional<Start> next = Concatenation(depth);
      if (!next) return std::nullopt;
      result->Alternate(*next);
      const Clause* best = BestClause(next->required);
      if (best == nullptr) {
        joined.reset();
      } else if (joined) {
        joined->insert(joined->end(), best->begin(), best->end());
      }
    }
    result->required.clear();
    if (joined) result->required.push_back(std::move(*joined));
    result->literal.reset();
    return result;
  }

  std::optional<Start> Concatenation(int depth) {
    Start result;     // empty: nullable, no characters
    WString stretch;  // adjacent plain characters so far
    auto flush = [&] {
      if (stretch.size() >= kMinStretch) result.required.push_back(Clause{stretch});
      stretch.clear();
    };
    while (pos_ < rule_.size() && rule_[pos_] != U'|' && rule_[pos_] != U')') {
      std::optional<Start> piece = Piece(depth);
      if (!piece) return std::nullopt;
      if (piece->literal) {
        stretch.push_back(*piece->literal);
      } else {
        flush();
        result.required.insert(result.required.end(), piece->required.begin(),
                               piece->required.end());
      }
      result.Concat(*piece);
    }
    flush();
    result.literal.reset();
    return result;
  }

  std::optional<Start> Piece(int depth) {
    std::optional<Start> atom = Atom(depth);
    if (!atom) return std::nullopt;
    while (pos_ < rule_.size()) {
      const WChar c = rule_[pos_];
      if (c == U'*' || c == U'?') {
        atom->nullable = true;
        atom->required.clear();
        ++pos_;
      } else if (c == U'+') {
        ++pos_;
      } else if (c == U'{') {
        std::optional<bool> zero = IntervalAllowsZero();
        if (!zero) return std::nullopt;
        if (*zero) {
          atom->nullable = true;
          atom->required.clear();
        }
      } else {
        break;
      }
      atom->literal.reset();  // a repeated character joins no stretch
    }
    return atom;
  }

  // Reads {m}, {m,} or {m,n}; true when m allows zero copies. m is read as
  // std and the translator read it, into a wrapping 32-bit int: a count
  // such as 4294967296 is 0, and a negative one makes no copy either.
  std::optional<bool> IntervalAllowsZero() {
    ++pos_;  // '{'
    size_t digits = 0;
    uint32_t count = 0;
    while (pos_ < rule_.size() && rule_[pos_] >= U'0' && rule_[pos_] <= U'9') {
      count = count * 10u + static_cast<uint32_t>(rule_[pos_] - U'0');
      ++pos_;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    const bool zero = static_cast<int32_t>(count) <= 0;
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
        if (pos_ + 1 >= rule_.size() || !IsLiteralRuleEscape(rule_[pos_ + 1])) return std::nullopt;
        s.chars.push_back(rule_[pos_ + 1]);
        s.nullable = false;
        s.literal = rule_[pos_ + 1];
        pos_ += 2;
        return s;
      case U'[':
      case U']':
      case U'{':
      case U'}':
      case U'*':
      case U'+':
      case U'?':
      case U'\0': return std::nullopt;  // brackets, or a character std may read its own way
      default:
        s.chars.push_back(c);
        s.nullable = false;
        s.literal = c;
        ++pos_;
        return s;
    }
  }

  WStringView rule_;
  size_t pos_ = 0;
};

// The rule without parentheses around the whole of it.
WStringView Unwrap(WStringView rule) {
  while (rule.size() >= 2 && rule.front() == U'(' && rule.back() == U')') {
    int depth = 0;
    bool wholly = true;
    for (size_t i = 0; i < rule.size(); ++i) {
      if (rule[i] == U'\\') {
        ++i;
        continue;
      }
      if (rule[i] == U'(') ++depth;
      if (rule[i] == U')' && --depth == 0 && i + 1 < rule.size()) wholly = false;
      if (!wholly) break;
    }
    if (!wholly || depth != 0) break;
    // A quantified group, (x)*, never ends in ')', so nothing is lost here.
    rule = rule.substr(1, rule.size() - 2);
  }
  return rule;
}

// The branches of a rule's top-level alternation; nothing when a bracket
// makes the structure uncertain.
std::optional<std::vector<WStringView>> TopLevelBranches(WStringView rule) {
  std::vector<WStringView> branches;
  int depth = 0;
  size_t begin = 0;
  for (size_t i = 0; i < rule.size(); ++i) {
    const WChar c = rule[i];
    if (c == U'\\') {
      ++i;
    } else if (c == U'[') {
      return std::nullopt;
    } else if (c == U'(') {
      ++depth;
    } else if (c == U')') {
      --depth;
    } else if (c == U'|' && depth == 0) {
      branches.push_back(rule.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  branches.push_back(rule.substr(begin));
  return branches;
}

constexpr size_t kMaxAlternatives = 64;

// Appends the alternatives of rule; false when too many or unreadable.
bool Alternatives(WStringView rule, int depth, std::vector<std::vector<Clause>>& out) {
  if (depth > 8) return false;
  rule = Unwrap(rule);
  std::optional<std::vector<WStringView>> branches = TopLevelBranches(rule);
  if (branches && branches->size() > 1) {
    for (WStringView branch : *branches) {
      if (!Alternatives(branch, depth + 1, out)) return false;
    }
    return out.size() <= kMaxAlternatives;
  }
  std::optional<Start> s = Reader(rule).Read();
  if (!s) return false;
  out.push_back(std::move(s->required));
  return out.size() <= kMaxAlternatives;
}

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
  std::vector<std::vector<Clause>> alternatives;
  if (Alternatives(rule, 0, alternatives)) start.required = std::move(alternatives);
  if (!s->any) {
    std::sort(s->chars.begin(), s->chars.end());
    s->chars.erase(std::unique(s->chars.begin(), s->chars.end()), s->chars.end());
    start.firstChars = std::move(s->chars);
  }
  return start;
}

}  // namespace lumen
