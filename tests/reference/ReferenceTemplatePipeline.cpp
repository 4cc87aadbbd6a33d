#include <algorithm>
#include <map>
#include <set>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "reference/TemplateReference.h"
#include "values/NumberReader.h"
#include "values/ValueReaders.h"
#include "values/ValueStretches.h"

namespace lumen::reference {

namespace {

// The most spelled sentences (or spellings of one list) the reference
// expands.
constexpr size_t kMostSpelled = 4000;
// The most matches of one query it scores.
constexpr size_t kMostMatches = 200000;

// A sentence the engine leaves out: bad syntax, an unknown name, a cycle.
struct LeftOut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool IsSeparator(WChar c) { return IsWhiteSpace(c) || IsPunctuationSeparatorOrControl(c); }

// --- the syntax, read into a small tree --------------------------------

struct Node {
  enum Kind {
    kText,
    kSpace,
    kSequence,
    kAlternatives,
    kPermutation,
    kRule,
    kList
  } kind = kSequence;
  WString text;
  std::string name, slot;
  std::vector<Node> children;
};

Node Of(Node::Kind kind) {
  Node n;
  n.kind = kind;
  return n;
}

bool IsSpecial(WChar c) { return std::u32string_view(U"()[]|;<>{}").find(c) != WString::npos; }

class Reader {
 public:
  explicit Reader(const WString& text) : t_(text) {}

  Node Whole() {
    Node n = Alternatives(0);
    if (pos_ != t_.size()) throw LeftOut("syntax");
    return n;
  }

 private:
  Node Alternatives(WChar close) {
    Node n;
    n.kind = Node::kAlternatives;
    n.children.push_back(Sequence(close));
    while (pos_ < t_.size() && t_[pos_] == U'|') {
      ++pos_;
      n.children.push_back(Sequence(close));
    }
    return n;
  }

  Node Sequence(WChar close) {
    Node n;
    while (pos_ < t_.size()) {
      const WChar c = t_[pos_];
      if (c == U'|' || c == close || (c == U';' && close == U')')) break;
      if (IsWhiteSpace(c)) {
        while (pos_ < t_.size() && IsWhiteSpace(t_[pos_])) ++pos_;
        n.children.push_back(Of(Node::kSpace));
      } else if (c == U'(' || c == U'[') {
        n.children.push_back(Group());
      } else if (c == U'<' || c == U'{') {
        n.children.push_back(Reference());
      } else if (IsSpecial(c)) {
        throw LeftOut("syntax");
      } else {
        Node text = Of(Node::kText);
        while (pos_ < t_.size() && !IsSpecial(t_[pos_]) && !IsWhiteSpace(t_[pos_])) {
          text.text.push_back(t_[pos_++]);
        }
        n.children.push_back(std::move(text));
      }
    }
    return n;
  }

  Node Group() {
    const WChar close = t_[pos_] == U'[' ? U']' : U')';
    ++pos_;
    std::vector<Node> parts{Alternatives(close)};
    while (close == U')' && pos_ < t_.size() && t_[pos_] == U';') {
      ++pos_;
      parts.push_back(Alternatives(close));
    }
    if (pos_ >= t_.size() || t_[pos_] != close) throw LeftOut("syntax");
    ++pos_;
    if (close == U']') {
      parts[0].children.push_back(Node{});  // or nothing
      return parts[0];
    }
    if (parts.size() == 1) return parts[0];
    if (parts.size() > 5) throw LeftOut("permutation");
    Node n = Of(Node::kPermutation);
    n.children = std::move(parts);
    return n;
  }

  Node Reference() {
    const WChar close = t_[pos_] == U'{' ? U'}' : U'>';
    ++pos_;
    WString name;
    while (pos_ < t_.size() && std::u32string_view(U"<>{}").find(t_[pos_]) == WString::npos) {
      name.push_back(t_[pos_++]);
    }
    if (pos_ >= t_.size() || t_[pos_] != close) throw LeftOut("syntax");
    ++pos_;
    Node n = Of(close == U'>' ? Node::kRule : Node::kList);
    const size_t colon = close == U'}' ? name.find(U':') : WString::npos;
    n.name = WideToUtf8(name.substr(0, colon));
    n.slot = colon == WString::npos ? n.name : WideToUtf8(name.substr(colon + 1));
    if (n.name.empty() || n.slot.empty()) throw LeftOut("syntax");
    return n;
  }

  const WString& t_;
  size_t pos_ = 0;
};

// --- expansion into spelled sentences ------------------------------------

struct Token {
  enum Kind { kChar, kSpace, kSlot } kind = kChar;
  WChar c = 0;
  std::string slot;
  const TemplateListConfig* list = nullptr;
  bool last = false;  // a range that nothing follows in its sentence
};
using Spelled = std::vector<Token>;

Token Tok(Token::Kind kind, WChar c = 0) {
  Token t;
  t.kind = kind;
  t.c = c;
  return t;
}

// The sentences a template spells, its names looked up in the group first,
// then the root.
class Expander {
 public:
  Expander(const NluConfig& config, const TemplateGroupConfig& group)
      : config_(config), group_(group) {}

  std::vector<Spelled> Sentence(const WString& text) {
    std::vector<Spelled> out = Expand(Reader(text).Whole(), true, 0, false);
    for (Spelled& s : out) s = Tidy(std::move(s));
    return out;
  }

  // Each value of a list as the texts it spells: one space for each run of
  // template spaces, none at either end.
  struct Spelling {
    WString text;  // as written
    const ListValueConfig* value;
  };
  const std::vector<Spelling>& Values(const TemplateListConfig& list) {
    if (auto it = values_.find(&list); it != values_.end()) return it->second;
    std::vector<Spelling> out;
    for (const ListValueConfig& value : list.values) {
      for (const Spelled& s : Expand(Reader(value.in).Whole(), false, 0, true)) {
        WString text;
        for (const Token& t : Tidy(s)) text.push_back(t.kind == Token::kSpace ? U' ' : t.c);
        if (!text.empty()) out.push_back(Spelling{text, &value});
        if (out.size() > kMostSpelled) throw TooLarge("list values");
      }
    }
    return values_[&list] = std::move(out);
  }

  const TemplateListConfig* List(const std::string& name) const {
    if (auto it = group_.lists.find(name); it != group_.lists.end()) return &it->second;
    if (auto it = config_.lists.find(name); it != config_.lists.end()) return &it->second;
    return nullptr;
  }

 private:
  // Adjacent spaces as one; none at either end.
  static Spelled Tidy(Spelled s) {
    Spelled out;
    for (Token& t : s) {
      if (t.kind == Token::kSpace && (out.empty() || out.back().kind == Token::kSpace)) continue;
      out.push_back(std::move(t));
    }
    if (!out.empty() && out.back().kind == Token::kSpace) out.pop_back();
    return out;
  }

  static void Cap(const std::vector<Spelled>& v) {
    if (v.size() > kMostSpelled) throw TooLarge("sentences");
  }

  std::vector<Spelled> Product(const std::vector<std::vector<Spelled>>& parts) {
    std::vector<Spelled> out{{}};
    for (const std::vector<Spelled>& part : parts) {
      std::vector<Spelled> next;
      for (const Spelled& a : out) {
        for (const Spelled& b : part) {
          Spelled ab = a;
          ab.insert(ab.end(), b.begin(), b.end());
          next.push_back(std::move(ab));
          Cap(next);
        }
      }
      out = std::move(next);
    }
    return out;
  }

  std::vector<Spelled> Expand(const Node& n, bool last, int depth, bool inValue) {
    switch (n.kind) {
      case Node::kText: {
        Spelled s;
        for (WChar c : n.text) s.push_back(Tok(Token::kChar, c));
        return {s};
      }
      case Node::kSpace: return {Spelled{Tok(Token::kSpace)}};
      case Node::kSequence: {
        std::vector<std::vector<Spelled>> parts;
        for (size_t i = 0; i < n.children.size(); ++i) {
          bool rest = last;
          for (size_t j = i + 1; j < n.children.size(); ++j) {
            rest = rest && n.children[j].kind == Node::kSpace;
          }
          parts.push_back(Expand(n.children[i], rest, depth, inValue));
        }
        return Product(parts);
      }
      case Node::kAlternatives: {
        std::vector<Spelled> out;
        for (const Node& c : n.children) {
          for (Spelled& s : Expand(c, last, depth, inValue)) out.push_back(std::move(s));
          Cap(out);
        }
        return out;
      }
      case Node::kPermutation: {
        std::vector<size_t> order(n.children.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::vector<std::vector<Spelled>> each;
        for (const Node& c : n.children) each.push_back(Expand(c, false, depth, inValue));
        const std::vector<Spelled> space{Spelled{Tok(Token::kSpace)}};
        std::vector<Spelled> out;
        do {
          std::vector<std::vector<Spelled>> parts{space};
          for (size_t i : order) {
            parts.push_back(each[i]);
            parts.push_back(space);
          }
          for (Spelled& s : Product(parts)) out.push_back(std::move(s));
          Cap(out);
        } while (std::next_permutation(order.begin(), order.end()));
        return out;
      }
      case Node::kRule: {
        if (depth > 64) throw LeftOut("rules nested too deep");
        const WString* body = nullptr;
        if (auto it = group_.expansionRules.find(n.name); it != group_.expansionRules.end()) {
          body = &it->second;
        } else if (auto root = config_.expansionRules.find(n.name);
                   root != config_.expansionRules.end()) {
          body = &root->second;
        }
        if (body == nullptr) throw LeftOut("unknown rule");
        return Expand(Reader(*body).Whole(), last, depth + 1, inValue);
      }
      case Node::kList: {
        if (inValue) throw LeftOut("a list in a value");
        const TemplateListConfig* list = List(n.name);
        if (list == nullptr) throw LeftOut("unknown list");
        if (list->kind == TemplateListConfig::Kind::kValues)
          (void)Values(*list);  // may be left out
        Token t = Tok(Token::kSlot);
        t.slot = n.slot;
        t.list = list;
        t.last = last;
        return {Spelled{t}};
      }
    }
    return {};
  }

  const NluConfig& config_;
  const TemplateGroupConfig& group_;
  std::map<const TemplateListConfig*, std::vector<Spelling>> values_;
};

// --- numbers, plainly: tenths as 64-bit integers ----------------------------

// A number as a count of tenths; nothing when it has finer digits or is
// far too large for the small ranges of the tests.
std::optional<int64_t> Tenths(const Decimal& d) {
  if (d.fractionDigits().size() > 1 || d.integerDigits().size() > 12) return std::nullopt;
  int64_t v = 0;
  for (char c : d.integerDigits()) v = v * 10 + (c - '0');
  v = v * 10 + (d.fractionDigits().empty() ? 0 : d.fractionDigits()[0] - '0');
  return d.negative() ? -v : v;
}

// value / 10^scale as canonical decimal text.
std::string DecimalText(int64_t value, int scale) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(scale));
  std::string fraction = digits.substr(digits.size() - static_cast<size_t>(scale));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = whole + (fraction.empty() ? "" : "." + fraction);
  return negative && out != "0" ? "-" + out : out;
}

struct PlainRange {
  std::set<int64_t> tenths;  // every number it takes
  int64_t multiplier = 0;    // times 10^-multiplierScale
  int multiplierScale = 0;
  bool percentage = false;
};

PlainRange MakeRange(const RangeConfig& r) {
  const auto number = [](const std::string& text) {
    std::optional<Decimal> d = ReadNumber(Utf8ToWide(text));
    if (!d) throw LeftOut("range");
    return *d;
  };
  const std::optional<int64_t> from = Tenths(number(r.from)), to = Tenths(number(r.to)),
                               step = Tenths(number(r.step));
  if (!from || !to || !step || *step <= 0) throw LeftOut("range");
  PlainRange out;
  if (*from % 10 == 0) {  // the steps, from the first
    for (int64_t v = *from; v <= *to; v += *step) {
      if (v % 10 == 0) out.tenths.insert(v);
    }
  }
  for (int64_t v = *from; v <= *to; ++v) {
    if (v % 10 == 0) continue;
    if (r.fractions == RangeConfig::Fractions::kTenths ||
        (r.fractions == RangeConfig::Fractions::kHalves && (v % 10 == 5 || v % 10 == -5))) {
      out.tenths.insert(v);
    }
  }
  const Decimal m = number(r.multiplier);
  out.multiplierScale = static_cast<int>(m.fractionDigits().size());
  for (char c : m.integerDigits() + m.fractionDigits())
    out.multiplier = out.multiplier * 10 + (c - '0');
  if (m.negative()) out.multiplier = -out.multiplier;
  out.percentage = r.type == "percentage";
  return out;
}

bool WithoutSpaces(WChar c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// --- the query as templates see it ---------------------------------------

struct QueryText {
  WString original;
  WString chars;                // folded, skip words out
  std::vector<uint32_t> place;  // of each in original
  uint32_t lo = 0, hi = 0;      // without separators at either end
};

QueryText Prepare(const NluConfig& config, const std::string& query) {
  QueryText q;
  q.original = Utf8ToWide(query.c_str());
  const bool fold = config.options.caseInsensitive;
  WString folded = q.original;
  if (fold) {
    for (WChar& c : folded) c = SimpleCaseFold(c);
  }
  std::vector<WString> words;
  for (WString w : config.skipWords) {
    if (fold) {
      for (WChar& c : w) c = SimpleCaseFold(c);
    }
    words.push_back(w);
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const WString& a, const WString& b) { return a.size() > b.size(); });
  std::vector<bool> skipped(folded.size(), false);
  const auto boundary = [](WChar a, WChar b) {
    return IsSeparator(a) || IsSeparator(b) || WithoutSpaces(a) || WithoutSpaces(b);
  };
  for (const WString& w : words) {
    if (w.empty()) continue;
    for (size_t s = 0; s + w.size() <= folded.size(); ++s) {
      const size_t e = s + w.size();
      if (folded.compare(s, w.size(), w) != 0) continue;
      if (std::find(skipped.begin() + static_cast<ptrdiff_t>(s),
                    skipped.begin() + static_cast<ptrdiff_t>(e),
                    true) != skipped.begin() + static_cast<ptrdiff_t>(e)) {
        continue;
      }
      if (s > 0 && !boundary(folded[s - 1], folded[s])) continue;
      if (e < folded.size() && !boundary(folded[e - 1], folded[e])) continue;
      std::fill(skipped.begin() + static_cast<ptrdiff_t>(s),
                skipped.begin() + static_cast<ptrdiff_t>(e), true);
    }
  }
  for (size_t i = 0; i < folded.size(); ++i) {
    if (skipped[i]) continue;
    q.chars.push_back(folded[i]);
    q.place.push_back(static_cast<uint32_t>(i));
  }
  q.hi = static_cast<uint32_t>(q.chars.size());
  while (q.lo < q.hi && IsSeparator(q.chars[q.lo])) ++q.lo;
  while (q.hi > q.lo && IsSeparator(q.chars[q.hi - 1])) --q.hi;
  return q;
}

// --- matching one spelled sentence ---------------------------------------

struct Hit {
  std::string slot;
  uint32_t begin = 0, end = 0;  // in QueryText::chars
  std::optional<std::string> canonical;
  const TemplateContext* context = nullptr;
  bool wildcard = false;
};

class SentenceMatcher {
 public:
  struct Match {
    std::vector<Hit> hits;
    int64_t literal = 0;
  };

  SentenceMatcher(const QueryText& q, bool ignoreWhitespace, bool fold, Expander& expander,
                  std::vector<Match>& out)
      : q_(q), ignoreWhitespace_(ignoreWhitespace), fold_(fold), expander_(expander), out_(out) {}

  void Run(const Spelled& s) {
    s_ = &s;
    Step(0, q_.lo);
  }

 private:
  bool Sep(uint32_t i) const { return IsSeparator(q_.chars[i]); }
  WChar Fold(WChar c) const { return fold_ ? SimpleCaseFold(c) : c; }

  // The separators from pos a space may take: 1 to all of them (also those
  // past hi, which the template's own punctuation may match), or none where
  // the space may match nothing.
  template <typename Then>
  void Space(uint32_t pos, Then&& then) {
    uint32_t run = 0;
    while (pos + run < q_.chars.size() && Sep(pos + run)) ++run;
    for (uint32_t k = 1; k <= run; ++k) then(pos + k);
    if (ignoreWhitespace_ || pos == q_.lo || pos >= q_.hi) then(pos);
  }

  // Every end of text (a value's spelling) matched from pos.
  void Text(const WString& text, size_t i, uint32_t pos, std::vector<uint32_t>& ends) {
    if (i == text.size()) {
      ends.push_back(pos);
      return;
    }
    if (text[i] == U' ') {
      Space(pos, [&](uint32_t next) { Text(text, i + 1, next, ends); });
      return;
    }
    if (pos < q_.chars.size() && q_.chars[pos] == Fold(text[i])) {
      Text(text, i + 1, pos + 1, ends);
    }
  }

  void Step(size_t i, uint32_t pos) {
    if (out_.size() > kMostMatches) throw TooLarge("matches");
    const Spelled& s = *s_;
    if (i == s.size()) {
      if (pos >= q_.hi) out_.push_back(Match{hits_, literal_});
      return;
    }
    const Token& t = s[i];
    switch (t.kind) {
      case Token::kChar:
        if (pos < q_.chars.size() && q_.chars[pos] == Fold(t.c)) {
          ++literal_;
          Step(i + 1, pos + 1);
          --literal_;
        }
        return;
      case Token::kSpace: Space(pos, [&](uint32_t next) { Step(i + 1, next); }); return;
      case Token::kSlot: break;
    }
    const TemplateListConfig& list = *t.list;
    switch (list.kind) {
      case TemplateListConfig::Kind::kValues:
        if (pos >= q_.hi) return;  // a value starts in the query, not past its end
        for (const Expander::Spelling& v : expander_.Values(list)) {
          std::vector<uint32_t> ends;
          Text(v.text, 0, pos, ends);
          for (uint32_t end : ends) {
            hits_.push_back(Hit{t.slot, pos, end, v.value->out ? *v.value->out : WideToUtf8(v.text),
                                &v.value->context});
            Step(i + 1, end);
            hits_.pop_back();
          }
        }
        return;
      case TemplateListConfig::Kind::kWildcard:
        if (pos >= q_.hi || Sep(pos)) return;
        for (uint32_t end = pos + 1; end <= q_.hi; ++end) {
          if (Sep(end - 1)) continue;
          hits_.push_back(Hit{t.slot, pos, end, std::nullopt, nullptr, true});
          Step(i + 1, end);
          hits_.pop_back();
        }
        return;
      case TemplateListConfig::Kind::kRange: Range(t, pos, i); return;
    }
  }

  // A range takes the stretches a number builtin (a percent one for a
  // percentage range that nothing follows in its sentence) would tag
  // starting here, read as that kind, within its bounds, steps and
  // fractions; its value never ends with a separator but for a final '%'.
  void Range(const Token& t, uint32_t pos, size_t i) {
    const PlainRange range = MakeRange(t.list->range);
    if (pos >= q_.hi || Sep(pos)) return;
    const bool percent = t.last && range.percentage;
    const ValueKind kind = percent ? ValueKind::kPercent : ValueKind::kNumber;
    std::vector<ValueStretch>& found = stretches_[percent];
    if (!found_[percent]) {
      QueryBudget budget;
      FindValueStretches(q_.chars, kind, budget, found);
      found_[percent] = true;
    }
    for (const ValueStretch& f : found) {
      if (f.start != pos) continue;
      const uint32_t end = pos + f.length;
      const WChar tail = q_.chars[end - 1];
      if (Sep(end - 1) && !(percent && (tail == U'%' || tail == U'％'))) continue;
      const std::optional<std::string> read =
          ReadValue(kind, WStringView(q_.chars).substr(pos, f.length));
      if (!read) continue;
      const std::optional<Decimal> d = ReadNumber(Utf8ToWide(*read));
      if (!d) continue;
      const std::optional<int64_t> tenths = Tenths(*d);
      if (!tenths || range.tenths.count(*tenths) == 0) continue;
      hits_.push_back(Hit{t.slot, pos, end,
                          DecimalText(*tenths * range.multiplier, 1 + range.multiplierScale),
                          nullptr});
      Step(i + 1, end);
      hits_.pop_back();
    }
  }

  const QueryText& q_;
  bool ignoreWhitespace_;
  bool fold_;
  Expander& expander_;
  std::vector<Match>& out_;
  const Spelled* s_ = nullptr;
  std::vector<Hit> hits_;
  int64_t literal_ = 0;
  std::vector<ValueStretch> stretches_[2];  // the number and percent kinds' tags
  bool found_[2] = {false, false};
};

bool Passes(const std::vector<ContextTestConfig>& tests, const TemplateContext& context,
            bool required) {
  for (const ContextTestConfig& test : tests) {
    auto it = context.find(test.name);
    const bool present = it != context.end();
    const bool holds = present && (test.slot || (required ? false : test.values.empty()) ||
                                   std::find(test.values.begin(), test.values.end(), it->second) !=
                                       test.values.end());
    if (required ? !holds : holds) return false;
  }
  return true;
}

bool Better(const TemplateScore& a, const TemplateScore& b) {
  if (a.coverage != b.coverage) return a.coverage > b.coverage;
  if (a.wildcardCharacters != b.wildcardCharacters)
    return a.wildcardCharacters < b.wildcardCharacters;
  if (a.slots != b.slots) return a.slots < b.slots;
  return a.contextTests > b.contextTests;
}

bool Same(const TemplateScore& a, const TemplateScore& b) { return !Better(a, b) && !Better(b, a); }

}  // namespace

TemplateReference::TemplateReference(const NluConfig& config) : config_(config) {
  for (const auto& [key, intent] : config.intentMap) any_ = any_ || !intent.templates.empty();
}

TemplateOutcome TemplateReference::Match(const std::string& query,
                                         const TemplateContext& context) const {
  TemplateOutcome best;
  const QueryText q = Prepare(config_, query);
  // The engine reads no template past this many characters.
  if (q.chars.size() > 1024) return best;
  for (const auto& [key, intent] : config_.intentMap) {
    for (const TemplateGroupConfig& group : intent.templates) {
      Expander expander(config_, group);
      const bool ignoreWhitespace =
          group.ignoreWhitespace.value_or(config_.options.ignoreWhitespace);
      for (const WString& sentence : group.sentences) {
        std::vector<Spelled> spelled;
        try {
          spelled = expander.Sentence(sentence);
        } catch (const LeftOut&) {
          continue;
        }
        std::vector<SentenceMatcher::Match> matches;
        SentenceMatcher matcher(q, ignoreWhitespace, config_.options.caseInsensitive, expander,
                                matches);
        for (const Spelled& s : spelled) matcher.Run(s);
        std::vector<Answer> answers;
        TemplateScore top;
        bool any = false;
        for (const SentenceMatcher::Match& m : matches) {
          TemplateContext matchContext = context;
          for (const Hit& h : m.hits) {
            if (h.context == nullptr) continue;
            for (const auto& [name, value] : *h.context) matchContext[name] = value;
          }
          if (!Passes(group.requiresContext, matchContext, true) ||
              !Passes(group.excludesContext, matchContext, false)) {
            continue;
          }
          TemplateScore score;
          score.coverage = m.literal;
          Answer a;
          a.intent = key;
          a.response = group.response;
          const auto has = [&](const std::string& name) {
            return std::any_of(a.slots.begin(), a.slots.end(),
                               [&](const AnswerSlot& s) { return s.key == name; });
          };
          size_t placed = 0;
          for (const Hit& h : m.hits) {
            if (h.wildcard) {
              score.wildcardCharacters += h.end - h.begin;
            } else {
              score.coverage += h.end - h.begin;
            }
            if (has(h.slot)) continue;
            ++placed;
            const uint32_t start = q.place[h.begin];
            const uint32_t end = q.place[h.end - 1] + 1;
            a.slots.push_back(AnswerSlot{h.slot, WideToUtf8(q.original.substr(start, end - start)),
                                         h.canonical, start, end - start});
          }
          for (const ContextTestConfig& test : group.requiresContext) {
            if (test.slot && !has(test.name)) {
              a.slots.push_back(AnswerSlot{test.name, matchContext.at(test.name), std::nullopt});
            }
          }
          for (const auto& [name, value] : group.slots) {
            if (!has(name)) a.slots.push_back(AnswerSlot{name, value, std::nullopt});
          }
          // Slots without a place in the query count for nothing; the
          // context tests passed rank after them.
          score.slots = placed;
          score.contextTests = group.requiresContext.size();
          if (!any || Better(score, top)) {
            answers.clear();
            top = score;
            any = true;
          }
          if (Same(score, top) && std::find(answers.begin(), answers.end(), a) == answers.end()) {
            answers.push_back(std::move(a));
          }
        }
        if (any && (!best.matched || Better(top, best.score))) {
          best.matched = true;
          best.score = top;
          best.answers = std::move(answers);
        }
      }
    }
  }
  return best;
}

Answer AnswerOf(const IntentResult& result) {
  Answer a;
  a.intent = result.intent;
  a.response = result.response;
  for (size_t i = 0; i < result.slots.size(); ++i) {
    const Tag& t = result.slots[i];
    AnswerSlot s{t.name, WideToUtf8(t.text), std::nullopt, t.start, t.length};
    if (i < result.slotDetails.size()) {
      s.canonical = result.slotDetails[i].canonical;
      if (!result.slotDetails[i].placed) {
        s.start = -1;
        s.length = 0;
      }
    }
    a.slots.push_back(std::move(s));
  }
  return a;
}

}  // namespace lumen::reference
