#include "templates/TemplateMatcher.h"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <string>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "values/NumberReader.h"
#include "values/ValueStretches.h"

namespace lumen::templates {

namespace {

// A dead state is remembered when searching it took more steps than this.
constexpr uint64_t kRememberedSteps = 4;

bool IsSeparatorChar(WChar c) { return IsWhiteSpace(c) || IsPunctuationSeparatorOrControl(c); }

// Most queries are ASCII: their characters are looked up in a table made
// once from the same properties.
bool IsSeparator(WChar c) {
  static const std::array<bool, 128> kAscii = [] {
    std::array<bool, 128> table{};
    for (WChar a = 0; a < 128; ++a) table[a] = IsSeparatorChar(a);
    return table;
  }();
  return c < 128 ? kAscii[c] : IsSeparatorChar(c);
}

// Scripts written without spaces between words: a skip word there is a
// whole word wherever it stands.
bool WithoutSpaces(WChar c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool WordBoundary(WChar before, WChar after) {
  return IsSeparator(before) || IsSeparator(after) || WithoutSpaces(before) || WithoutSpaces(after);
}

std::optional<Decimal> Multiply(const Decimal& a, const Decimal& m) {
  const std::string digits = m.integerDigits() + m.fractionDigits();
  const int fraction = static_cast<int>(m.fractionDigits().size());
  const Decimal base = a.negative() ? a.Negated() : a;
  Decimal sum;
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto digit = static_cast<uint32_t>(digits[digits.size() - 1 - i] - '0');
    if (digit == 0) continue;
    std::optional<Decimal> part = base.Times(digit);
    if (part) part = part->Shifted(static_cast<int>(i) - fraction);
    if (!part) return std::nullopt;
    std::optional<Decimal> next = sum.Plus(*part);
    if (!next) return std::nullopt;
    sum = *next;
  }
  return a.negative() != m.negative() ? sum.Negated() : sum;
}

// Exact comparisons of decimals for the range test: each value written as
// an integer of the same number of fraction digits (a digit string without
// leading zeros, "" for zero), so that bounds and steps of up to
// kMaxValueDigits digits are judged exactly, as the canonical values are
// computed.
struct ScaledDecimal {
  bool negative = false;
  std::string digits;
};

ScaledDecimal Scale(const Decimal& d, size_t fractionDigits) {
  std::string digits = d.integerDigits() + d.fractionDigits();
  digits.append(fractionDigits - d.fractionDigits().size(), '0');
  const size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
  return {d.negative() && !digits.empty(), std::move(digits)};
}

int CompareMagnitudes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

int Compare(const ScaledDecimal& a, const ScaledDecimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const int order = CompareMagnitudes(a.digits, b.digits);
  return a.negative ? -order : order;
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    const int digit = x + y + carry;
    sum.push_back(static_cast<char>('0' + digit % 10));
    carry = digit / 10;
  }
  std::reverse(sum.begin(), sum.end());
  return sum;
}

// a - b for magnitudes with a >= b.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
  std::string difference = a;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    char& digit = difference[a.size() - 1 - i];
    int value = digit - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = value < 0 ? 1 : 0;
    if (value < 0) value += 10;
    digit = static_cast<char>('0' + value);
  }
  const size_t first = difference.find_first_not_of('0');
  difference.erase(0, first == std::string::npos ? difference.size() : first);
  return difference;
}

// |a - b| for a >= b.
std::string Distance(const ScaledDecimal& a, const ScaledDecimal& b) {
  if (a.negative != b.negative) return AddMagnitudes(a.digits, b.digits);
  return a.negative ? SubtractMagnitudes(b.digits, a.digits)
                    : SubtractMagnitudes(a.digits, b.digits);
}

// Whether the magnitude `step` (not zero) divides `n`, by long division.
bool Divides(const std::string& step, const std::string& n) {
  std::string remainder;
  for (const char digit : n) {
    if (!remainder.empty() || digit != '0') remainder.push_back(digit);
    while (CompareMagnitudes(remainder, step) >= 0) {
      remainder = SubtractMagnitudes(remainder, step);
    }
  }
  return remainder.empty();
}

// A number a range takes: within its bounds, on its steps, with the
// fractions it allows.
bool InRange(const CompiledRange& r, const Decimal& v) {
  switch (r.fractions) {
    case RangeConfig::Fractions::kNone:
      if (!v.IsInteger()) return false;
      break;
    case RangeConfig::Fractions::kHalves:
      if (!v.IsInteger() && v.fractionDigits() != "5") return false;
      break;
    case RangeConfig::Fractions::kTenths:
      if (v.fractionDigits().size() > 1) return false;
      break;
  }
  const size_t scale = std::max({v.fractionDigits().size(), r.from.fractionDigits().size(),
                                 r.to.fractionDigits().size(), r.step.fractionDigits().size()});
  const ScaledDecimal x = Scale(v, scale);
  const ScaledDecimal from = Scale(r.from, scale);
  if (Compare(x, from) < 0 || Compare(x, Scale(r.to, scale)) > 0) return false;
  if (!v.IsInteger()) return true;  // a fraction is between the steps by design
  const ScaledDecimal step = Scale(r.step, scale);
  return !step.digits.empty() && Divides(step.digits, Distance(x, from));
}

// One way a list placeholder matches at a position.
struct ListMatch {
  uint32_t end = 0;
  uint32_t context = 0;                    // index into Program::contexts
  const std::string* canonical = nullptr;  // the program's "out", or the query's own text
};

// A set of 64-bit keys, open addressed, emptied in constant time (each slot
// remembers the generation it was written in), so that one per thread
// serves every query without allocating.
class KeySet {
 public:
  void Clear() {
    if (++generation_ == 0) {  // wrapped: every slot's stamp is stale anyway
      for (Entry& e : entries_) e.stamp = 0;
      generation_ = 1;
    }
    count_ = 0;
  }
  // Adds key; returns the value stored with it (value when it is new).
  uint32_t Insert(uint64_t key, uint32_t value, bool* added = nullptr) {
    if ((count_ + 1) * 2 > entries_.size()) Grow();
    size_t i = Slot(key);
    while (entries_[i].stamp == generation_) {
      if (entries_[i].key == key) {
        if (added != nullptr) *added = false;
        return entries_[i].value;
      }
      i = (i + 1) & (entries_.size() - 1);
    }
    entries_[i] = Entry{key, value, generation_};
    ++count_;
    if (added != nullptr) *added = true;
    return value;
  }
  bool Contains(uint64_t key) const {
    if (entries_.empty()) return false;
    for (size_t i = Slot(key); entries_[i].stamp == generation_;
         i = (i + 1) & (entries_.size() - 1)) {
      if (entries_[i].key == key) return true;
    }
    return false;
  }
  size_t capacity() const { return entries_.size(); }
  void Release() { *this = KeySet(); }

 private:
  // A key, its value and its stamp side by side: a probe reads one place.
  struct Entry {
    uint64_t key = 0;
    uint32_t value = 0;
    uint32_t stamp = 0;  // the generation it was written in
  };

  size_t Slot(uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<size_t>(key) & (entries_.size() - 1);
  }
  void Grow() {
    std::vector<Entry> entries = std::move(entries_);
    const uint32_t old = generation_;
    entries_.assign(entries.empty() ? 1024 : entries.size() * 2, Entry{});
    generation_ = 1;
    count_ = 0;
    for (const Entry& e : entries) {
      if (e.stamp == old) Insert(e.key, e.value);
    }
  }

  std::vector<Entry> entries_;
  uint32_t generation_ = 1;
  size_t count_ = 0;
};

// The query as templates see it: folded, skip words taken out, each
// character with its place in the query.
struct Text {
  WString chars;
  std::vector<uint32_t> place;
  std::vector<uint8_t> separator;  // 1 or 0
  uint32_t lo = 0, hi = 0;         // without separators at either end
  WString folded;                  // working storage
  std::vector<uint8_t> skipped;    // working storage
};

void Prepare(const Program& p, WStringView query, Text& t) {
  WString& folded = t.folded;
  folded.assign(query);
  if (p.caseInsensitive) {
    for (WChar& c : folded) c = SimpleCaseFold(c);
  }
  std::vector<uint8_t>& skipped = t.skipped;
  skipped.assign(folded.size(), 0);
  for (const WString& word : p.skipWords) {
    for (size_t at = folded.find(word); at != WString::npos; at = folded.find(word, at + 1)) {
      const size_t end = at + word.size();
      if (std::find(skipped.begin() + static_cast<ptrdiff_t>(at),
                    skipped.begin() + static_cast<ptrdiff_t>(end),
                    1) != skipped.begin() + static_cast<ptrdiff_t>(end)) {
        continue;
      }
      if (at > 0 && !WordBoundary(folded[at - 1], folded[at])) continue;
      if (end < folded.size() && !WordBoundary(folded[end - 1], folded[end])) continue;
      std::fill(skipped.begin() + static_cast<ptrdiff_t>(at),
                skipped.begin() + static_cast<ptrdiff_t>(end), 1);
    }
  }
  t.chars.clear();
  t.place.clear();
  t.separator.clear();
  t.lo = 0;
  for (size_t i = 0; i < folded.size(); ++i) {
    if (skipped[i]) continue;
    t.chars.push_back(folded[i]);
    t.place.push_back(static_cast<uint32_t>(i));
    t.separator.push_back(IsSeparator(folded[i]) ? 1 : 0);
  }
  t.hi = static_cast<uint32_t>(t.chars.size());
  while (t.lo < t.hi && t.separator[t.lo]) ++t.lo;
  while (t.hi > t.lo && t.separator[t.hi - 1]) --t.hi;
}

// The bit of a pair of adjacent characters in a query's pair table.
constexpr size_t kPairWords = 64;
size_t PairBit(WChar a, WChar b) { return (a * 31u + b * 0x9E37u) & (kPairWords * 64 - 1); }

// Whether text holds literal; pairs has the bit of each pair of adjacent
// characters of text.
bool Holds(WStringView text, const std::array<uint64_t, kPairWords>& pairs,
           const WString& literal) {
  if (literal.empty()) return true;
  // Most texts a query lacks are told by a pair of their characters.
  for (size_t i = 0; i + 1 < literal.size(); ++i) {
    const size_t bit = PairBit(literal[i], literal[i + 1]);
    if ((pairs[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return false;
  }
  return text.find(literal) != WStringView::npos;
}

// A slot the search took: a list value or range (match), or a wildcard.
struct Hit {
  uint32_t slot = 0;
  uint32_t list = 0;
  uint32_t begin = 0, end = 0;
  const ListMatch* match = nullptr;  // null: a wildcard
};

struct ValueEnd {
  uint32_t end;
  WString spelling;
};

// What a thread's searches reuse from one query to the next.
struct Scratch {
  Text text;
  std::vector<std::pair<uint32_t, uint32_t>> frames;
  KeySet frameIds, dead, deadValue, listIndex;
  std::deque<std::vector<ListMatch>> lists;
  size_t listsUsed = 0;
  std::deque<std::string> spellings;
  size_t spellingsUsed = 0;
  std::vector<uint32_t> candidates;
  std::array<uint64_t, kPairWords> pairs{};  // a bit per pair of adjacent characters
  // Which literals and clauses the query holds, found once each: a stamp
  // 2 * generation + 1 (held) or + 0 (not held); an older stamp is not
  // known yet. The generation counts queries, so nothing is cleared.
  uint32_t generation = 0;
  std::vector<uint32_t> literalStamps, clauseStamps;

  // A new query's stamps, for a program of that many literals and clauses.
  uint32_t NextGeneration(size_t literals, size_t clauses) {
    if (literalStamps.size() < literals) literalStamps.resize(literals, 0);
    if (clauseStamps.size() < clauses) clauseStamps.resize(clauses, 0);
    if (++generation >= (1u << 31)) {  // the stamps would wrap: every one forgotten
      std::fill(literalStamps.begin(), literalStamps.end(), 0);
      std::fill(clauseStamps.begin(), clauseStamps.end(), 0);
      generation = 1;
    }
    return generation;
  }
  // The query cut for the range lists, once a range is reached.
  ValueStretchReader stretches;
  bool stretchesCut = false;
  std::vector<ValueStretchReader::Reading> readings;

  void Start() {
    stretchesCut = false;
    frames.clear();
    frames.emplace_back(0, 0);  // frame 0: no caller
    frameIds.Clear();
    dead.Clear();
    deadValue.Clear();
    listIndex.Clear();
    listsUsed = 0;
    spellingsUsed = 0;
  }
  // After a query that left them large, the sets go back to nothing.
  void Trim() {
    constexpr size_t kKept = size_t{1} << 16;
    for (KeySet* set : {&frameIds, &dead, &deadValue, &listIndex}) {
      if (set->capacity() > kKept) set->Release();
    }
    if (lists.size() > kKept / 16) lists.clear();
    if (spellings.size() > kKept / 16) spellings.clear();
    stretches.Trim();
  }
  const ValueStretchReader& Stretches(WStringView chars, QueryBudget& budget) {
    if (!stretchesCut) {
      stretches.Cut(chars, ValueKind::kNumber, budget);
      stretchesCut = true;
    }
    return stretches;
  }
  std::vector<ListMatch>& NewList() {
    if (listsUsed == lists.size()) lists.emplace_back();
    std::vector<ListMatch>& out = lists[listsUsed++];
    out.clear();
    return out;
  }
  const std::string* Spelling(std::string spelled) {
    if (spellingsUsed == spellings.size()) spellings.emplace_back();
    std::string& out = spellings[spellingsUsed++];
    out = std::move(spelled);
    return &out;
  }
};

class Search {
 public:
  Search(const Program& p, const Text& t, const TemplateContext& context, QueryBudget& budget,
         Scratch& scratch)
      : p_(p),
        t_(t),
        context_(context),
        budget_(budget),
        scratch_(scratch),
        frames_(scratch.frames),
        frameIds_(scratch.frameIds),
        dead_(scratch.dead),
        deadValue_(scratch.deadValue),
        listIndex_(scratch.listIndex) {
    scratch.Start();
  }

  void Sentence(uint32_t index) {
    const CompiledSentence& s = p_.sentences[index];
    sentence_ = index;
    group_ = &p_.groups[s.group];
    ignoreWhitespace_ = group_->ignoreWhitespace;
    (void)Run(s.entry, t_.lo, 0, true);
  }

  std::optional<TemplateMatch> Best(WStringView query) const;

 private:
  uint32_t Frame(uint32_t ret, uint32_t parent) {
    const uint64_t key = (static_cast<uint64_t>(ret) << 32) | parent;
    bool added = false;
    const uint32_t id = frameIds_.Insert(key, static_cast<uint32_t>(frames_.size()), &added);
    if (added) frames_.emplace_back(ret, parent);
    return id;
  }

  uint64_t StateKey(uint32_t pc, uint32_t pos, uint32_t frame, bool afterSpace) const {
    // At a value's start its spaces match nothing, so that is a state of
    // its own (bit 11: pos < 2^11).
    const bool valueStart = valueMode_ && pos == valueStart_;
    return (static_cast<uint64_t>(pc) << 32) ^ (static_cast<uint64_t>(frame) << 12) ^ pos ^
           (static_cast<uint64_t>(valueStart) << 11) ^ (static_cast<uint64_t>(afterSpace) << 31) ^
           (static_cast<uint64_t>(ignoreWhitespace_) << 30);
  }

  // Whether a completion of the piece is reachable from the state (the
  // answer does not depend on how the state was reached, so a state with
  // none is remembered and not searched again).
  bool Run(uint32_t pc, uint32_t pos, uint32_t frame, bool afterSpace) {
    // A branch that cannot start with the character here is not walked.
    if (pos < t_.hi && !p_.starts[pc].Admits(t_.chars[pos], t_.separator[pos])) return false;
    // Keys mix their parts; a collision could only prune a live state, so
    // the parts are kept apart by the limits: pos < 2^11, frame < 2^18.
    const uint64_t key = StateKey(pc, pos, frame, afterSpace);
    KeySet& dead = valueMode_ ? deadValue_ : dead_;
    if (dead.Contains(key)) return false;
    const uint64_t before = budget_.used();
    const bool reached = Step(pc, pos, frame, afterSpace);
    // A search of a few steps is cheaper to repeat than to remember; every
    // longer one is remembered, which keeps the whole walk polynomial.
    if (!reached && budget_.used() - before > kRememberedSteps) dead.Insert(key, 0);
    return reached;
  }

  bool Step(uint32_t pc, uint32_t pos, uint32_t frame, bool afterSpace);
  // A value's match ends at pos: never with the separators a space of its
  // own took (the sentence's space after it takes them).
  void EndValue(uint32_t pos) {
    uint32_t end = pos;
    while (end > valueStart_ && t_.separator[end - 1]) --end;
    WString spelling = spelling_;
    while (!spelling.empty() && spelling.back() == U' ') spelling.pop_back();
    valueEnds_->push_back(ValueEnd{end, std::move(spelling)});
  }
  bool End(uint32_t pos);
  // The match context's value of name (the last value taken that sets it,
  // else the caller's), or null.
  const std::string* ContextValue(const std::string& name) const;
  const std::vector<ListMatch>& ListMatches(uint32_t list, uint32_t pos, bool percent);
  void ValueMatches(const CompiledList& list, uint32_t pos, std::vector<ListMatch>& out);
  void RangeMatches(const CompiledList& list, uint32_t pos, bool percent,
                    std::vector<ListMatch>& out);

  const Program& p_;
  const Text& t_;
  const TemplateContext& context_;
  QueryBudget& budget_;

  Scratch& scratch_;
  std::vector<std::pair<uint32_t, uint32_t>>& frames_;
  KeySet& frameIds_;
  KeySet& dead_;
  KeySet& deadValue_;
  KeySet& listIndex_;  // -> index into scratch_.lists

  uint32_t sentence_ = 0;
  const CompiledGroup* group_ = nullptr;
  bool ignoreWhitespace_ = false;
  std::vector<Hit> hits_;
  std::vector<uint32_t> names_;  // End's working storage
  int64_t literal_ = 0;
  int64_t wildcard_ = 0;

  bool valueMode_ = false;
  uint32_t valueStart_ = 0;
  WString spelling_;
  std::vector<ValueEnd>* valueEnds_ = nullptr;

  // The best match so far.
  bool found_ = false;
  uint32_t bestSentence_ = 0;
  int64_t bestCoverage_ = 0, bestWildcard_ = 0;
  size_t bestSlots_ = 0;
  size_t bestTests_ = 0;
  std::vector<Hit> bestHits_;
  TemplateContext bestContext_;
};

bool Search::Step(uint32_t pc, uint32_t pos, uint32_t frame, bool afterSpace) {
  // What this call adds is taken back when it returns.
  const int64_t literal = literal_;
  const size_t spelled = spelling_.size();
  struct Restore {
    Search& s;
    int64_t literal;
    size_t spelled;
    ~Restore() {
      s.literal_ = literal;
      s.spelling_.resize(spelled);
    }
  } restore{*this, literal, spelled};

  const WString& text = t_.chars;
  for (;;) {
    budget_.Charge(1);
    const Inst& in = p_.insts[pc];
    switch (in.op) {
      case Op::kChar:
        // Past hi the query holds separators only: the template's own
        // punctuation may match them ("{brightness}%" and "50%").
        if (pos >= text.size() || text[pos] != in.c) return false;
        ++pos;
        ++pc;
        ++literal_;
        if (valueMode_) spelling_.push_back(in.spelled);
        afterSpace = false;
        continue;
      case Op::kJump: pc = in.x; continue;
      case Op::kCall:
        if (frames_.size() >= (1u << 18)) return false;
        frame = Frame(pc + 1, frame);
        pc = in.x;
        continue;
      case Op::kSplit: {
        const bool a = Run(in.x, pos, frame, afterSpace);
        const bool b = Run(in.y, pos, frame, afterSpace);
        return a || b;
      }
      case Op::kEnd:
        if (frame != 0) {
          const auto [ret, parent] = frames_[frame];
          pc = ret;
          frame = parent;
          continue;
        }
        if (valueMode_) {
          EndValue(pos);
          return true;
        }
        return End(pos);
      case Op::kSpace: {
        if (valueMode_ && pos == valueStart_) {
          // A value's space before its first character matches nothing:
          // the separators before a value are the sentence's, so its slot
          // never starts with them.
          ++pc;
          afterSpace = true;
          continue;
        }
        // A value's space after its last character matches nothing too:
        // where the rest of the value may match nothing (in.flag), the
        // value may end here, whatever follows it in the query.
        const bool ended = valueMode_ && frame == 0 && in.flag;
        if (ended) EndValue(pos);
        uint32_t run = 0;
        while (pos + run < text.size() && t_.separator[pos + run]) ++run;
        const bool zero = pos == t_.lo || pos >= t_.hi || ignoreWhitespace_ || afterSpace;
        if (valueMode_ && !spelling_.empty() && spelling_.back() != U' ') spelling_.push_back(U' ');
        if (run == 0) {
          if (!zero) return ended;
          ++pc;
          afterSpace = true;
          continue;
        }
        bool reached = ended;
        for (uint32_t k = run; k >= 1; --k) reached |= Run(pc + 1, pos + k, frame, true);
        if (zero) reached |= Run(pc + 1, pos, frame, true);
        return reached;
      }
      case Op::kList: {
        bool reached = false;
        const std::vector<ListMatch>& matches = ListMatches(in.x, pos, in.flag);
        for (const ListMatch& m : matches) {
          hits_.push_back(Hit{in.y, in.x, pos, m.end, &m});
          reached |= Run(pc + 1, m.end, frame, false);
          hits_.pop_back();
        }
        return reached;
      }
      case Op::kWildcard: {
        if (pos >= t_.hi || t_.separator[pos]) return false;
        bool reached = false;
        for (uint32_t end = pos + 1; end <= t_.hi; ++end) {
          budget_.Charge(1);
          if (t_.separator[end - 1]) continue;
          hits_.push_back(Hit{in.y, in.x, pos, end, nullptr});
          wildcard_ += end - pos;
          reached |= Run(pc + 1, end, frame, false);
          wildcard_ -= end - pos;
          hits_.pop_back();
        }
        return reached;
      }
    }
  }
}

const std::string* Search::ContextValue(const std::string& name) const {
  for (auto h = hits_.rbegin(); h != hits_.rend(); ++h) {
    if (h->match == nullptr || h->match->context == 0) continue;
    const TemplateContext& set = p_.contexts[h->match->context];
    if (auto it = set.find(name); it != set.end()) return &it->second;
  }
  auto it = context_.find(name);
  return it == context_.end() ? nullptr : &it->second;
}

bool Search::End(uint32_t pos) {
  // Past hi only a range that takes a final '%' ends.
  if (pos < t_.hi) return false;
  const CompiledGroup& g = *group_;
  // The match context is looked up where it comes from; it is written out
  // only for a match that ranks best so far.
  for (const ContextTestConfig& test : g.requiresContext) {
    const std::string* value = ContextValue(test.name);
    if (value == nullptr) return true;
    if (!test.slot &&
        std::find(test.values.begin(), test.values.end(), *value) == test.values.end()) {
      return true;
    }
  }
  for (const ContextTestConfig& test : g.excludesContext) {
    const std::string* value = ContextValue(test.name);
    if (value == nullptr) continue;
    if (test.slot || test.values.empty() ||
        std::find(test.values.begin(), test.values.end(), *value) != test.values.end()) {
      return true;
    }
  }
  int64_t coverage = literal_;
  std::vector<uint32_t>& names = names_;
  names.clear();
  for (const Hit& h : hits_) {
    if (h.match != nullptr) coverage += h.end - h.begin;
    if (std::find(names.begin(), names.end(), h.slot) == names.end()) names.push_back(h.slot);
  }
  // Constant and context slots have no place in the query: they count
  // for nothing here; the context tests the group passed rank instead.
  const size_t slots = names.size();
  const size_t tests = g.requiresContext.size();
  if (found_ && !RanksAbove({coverage, wildcard_, slots, tests},
                            {bestCoverage_, bestWildcard_, bestSlots_, bestTests_})) {
    return true;
  }
  found_ = true;
  bestSentence_ = sentence_;
  bestCoverage_ = coverage;
  bestWildcard_ = wildcard_;
  bestSlots_ = slots;
  bestTests_ = tests;
  bestHits_ = hits_;
  // The match context: the caller's, each value's entries replacing its.
  bestContext_ = context_;
  for (const Hit& h : hits_) {
    if (h.match != nullptr && h.match->context != 0) {
      for (const auto& [name, value] : p_.contexts[h.match->context]) bestContext_[name] = value;
    }
  }
  return true;
}

const std::vector<ListMatch>& Search::ListMatches(uint32_t list, uint32_t pos, bool percent) {
  const uint64_t key = (static_cast<uint64_t>(list) << 24) ^ (static_cast<uint64_t>(pos) << 2) ^
                       (static_cast<uint64_t>(percent) << 1) ^ ignoreWhitespace_;
  bool added = false;
  const uint32_t index = listIndex_.Insert(key, static_cast<uint32_t>(scratch_.listsUsed), &added);
  if (!added) return scratch_.lists[index];
  std::vector<ListMatch>& out = scratch_.NewList();
  const CompiledList& l = p_.lists[list];
  if (l.kind == TemplateListConfig::Kind::kRange) {
    RangeMatches(l, pos, percent, out);
  } else {
    ValueMatches(l, pos, out);
  }
  return out;
}

void Search::ValueMatches(const CompiledList& list, uint32_t pos, std::vector<ListMatch>& out) {
  if (pos >= t_.hi) return;
  // A value is a piece of its own: its search starts with no caller and
  // nothing taken, and gives back where it ends and how it was spelled.
  const bool mode = valueMode_;
  const uint32_t start = valueStart_;
  valueStart_ = pos;
  std::vector<Hit> hits = std::move(hits_);
  hits_.clear();
  const int64_t literal = literal_, wildcard = wildcard_;
  std::vector<ValueEnd> ends;
  std::vector<ValueEnd>* saved = valueEnds_;
  valueMode_ = true;
  valueEnds_ = &ends;
  // The values that may start here: by the character, and those that may
  // start with any, merged in value order (a separator here: every value).
  std::vector<uint32_t>& candidates = scratch_.candidates;
  candidates.clear();
  if (t_.separator[pos]) {
    for (uint32_t i = 0; i < list.values.size(); ++i) candidates.push_back(i);
  } else {
    auto it = list.byFirst.find(t_.chars[pos]);
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& some = it == list.byFirst.end() ? none : it->second;
    std::merge(some.begin(), some.end(), list.anyFirst.begin(), list.anyFirst.end(),
               std::back_inserter(candidates));
  }
  for (const uint32_t index : candidates) {
    const CompiledValue& v = list.values[index];
    ends.clear();
    spelling_.clear();
    // A space at the start of a value may match nothing, as at the start
    // of a sentence.
    (void)Run(v.entry, pos, 0, true);
    for (ValueEnd& e : ends) {
      if (e.end == pos) continue;  // a value matches some text
      const std::string spelled = v.out ? std::string() : WideToUtf8(e.spelling);
      const std::string& canonical = v.out ? *v.out : spelled;
      if (std::any_of(out.begin(), out.end(), [&](const ListMatch& m) {
            return m.end == e.end && m.context == v.context && *m.canonical == canonical;
          })) {
        continue;
      }
      out.push_back(
          ListMatch{e.end, v.context, v.out ? &*v.out : scratch_.Spelling(std::move(spelled))});
    }
  }
  spelling_.clear();
  valueMode_ = mode;
  valueStart_ = start;
  valueEnds_ = saved;
  hits_ = std::move(hits);
  literal_ = literal;
  wildcard_ = wildcard;
}

void Search::RangeMatches(const CompiledList& list, uint32_t pos, bool percent,
                          std::vector<ListMatch>& out) {
  if (pos >= t_.hi || t_.separator[pos]) return;
  // A range reads what the builtins of its kind tag (values/ValueStretches.h):
  // the stretches that start here, with their readings; a range that takes
  // a '%' or "percent" is the percent kind, any other the number kind.
  std::vector<ValueStretchReader::Reading>& readings = scratch_.readings;
  scratch_.Stretches(t_.chars, budget_)
      .At(pos, percent ? ValueKind::kPercent : ValueKind::kNumber, budget_, readings);
  for (const ValueStretchReader::Reading& r : readings) {
    const uint32_t end = pos + r.length;
    // A value never ends with a separator, but for the percent sign of a
    // range that takes one (the query may end with it).
    const WChar tail = t_.chars[end - 1];
    if (t_.separator[end - 1] && !(percent && (tail == U'%' || tail == U'％'))) continue;
    std::optional<Decimal> value = ReadNumber(Utf8ToWide(r.value));
    if (!value || !InRange(list.range, *value)) continue;
    std::optional<Decimal> canonical = Multiply(*value, list.range.multiplier);
    if (!canonical) continue;
    out.push_back(ListMatch{end, 0, scratch_.Spelling(canonical->ToString())});
  }
}

std::optional<TemplateMatch> Search::Best(WStringView query) const {
  if (!found_) return std::nullopt;
  TemplateMatch m;
  m.sentence = bestSentence_;
  m.coverage = bestCoverage_;
  m.wildcardCharacters = bestWildcard_;
  m.slotCount = bestSlots_;
  m.contextTests = bestTests_;
  m.context = bestContext_;
  const CompiledGroup& g = p_.groups[p_.sentences[bestSentence_].group];
  const auto has = [&](const std::string& name) {
    return std::any_of(m.slots.begin(), m.slots.end(),
                       [&](const TemplateSlot& s) { return s.name == name; });
  };
  for (const Hit& h : bestHits_) {
    const std::string& name = p_.slotNames[h.slot];
    if (has(name)) continue;
    TemplateSlot s;
    s.name = name;
    s.start = t_.place[h.begin];
    const uint32_t end = t_.place[h.end - 1] + 1;
    s.length = static_cast<int32_t>(end - s.start);
    s.text = WString(query.substr(s.start, end - s.start));
    if (h.match != nullptr) {
      s.canonical = *h.match->canonical;
    } else {
      s.wildcard = true;
    }
    m.slots.push_back(std::move(s));
  }
  for (const ContextTestConfig& test : g.requiresContext) {
    if (!test.slot || has(test.name)) continue;
    auto it = m.context.find(test.name);
    if (it == m.context.end()) continue;
    TemplateSlot s;
    s.name = test.name;
    s.text = Utf8ToWide(it->second);
    s.placed = false;
    m.slots.push_back(std::move(s));
  }
  for (const auto& [name, value] : g.slots) {
    if (has(name)) continue;
    TemplateSlot s;
    s.name = name;
    s.text = Utf8ToWide(value);
    s.placed = false;
    m.slots.push_back(std::move(s));
  }
  return m;
}

// The thread's scratch, reached once per query: in a shared library each
// use of a thread-local object may cost a call to find it.
[[gnu::noinline]] Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

bool RanksAbove(const TemplateRank& a, const TemplateRank& b) {
  if (a.coverage != b.coverage) return a.coverage > b.coverage;
  if (a.wildcardCharacters != b.wildcardCharacters) {
    return a.wildcardCharacters < b.wildcardCharacters;
  }
  if (a.slotCount != b.slotCount) return a.slotCount < b.slotCount;
  return a.contextTests > b.contextTests;
}

std::optional<TemplateMatch> TemplateMatcher::Match(WStringView query,
                                                    const TemplateContext& context,
                                                    QueryBudget& budget) const {
  if (program_.empty()) return std::nullopt;
  Scratch& scratch = ThreadScratch();
  struct TrimAtEnd {
    Scratch& s;
    ~TrimAtEnd() { s.Trim(); }
  } trim{scratch};
  Prepare(program_, query, scratch.text);
  const Text& text = scratch.text;
  if (text.chars.size() > kMaxTemplateQuery) return std::nullopt;
  Search search(program_, text, context, budget, scratch);
  // Which of the sentences' clauses the query holds, each found once.
  std::array<uint64_t, kPairWords>& pairs = scratch.pairs;
  pairs.fill(0);
  // The separators past either end count: a template's punctuation may
  // match those at the end.
  for (uint32_t i = 0; i + 1 < text.chars.size(); ++i) {
    const size_t bit = PairBit(text.chars[i], text.chars[i + 1]);
    pairs[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  const WStringView chars(text.chars);
  const uint32_t known =
      2 * scratch.NextGeneration(program_.literals.size(), program_.clauseCount());
  uint32_t* const literalStamps = scratch.literalStamps.data();
  uint32_t* const clauseStamps = scratch.clauseStamps.data();
  const auto holds = [&](uint32_t clause) {
    uint32_t& stamp = clauseStamps[clause];
    if ((stamp & ~1u) != known) {
      stamp = known;
      for (uint32_t k = program_.clauseBegin[clause]; k < program_.clauseBegin[clause + 1]; ++k) {
        const uint32_t literal = program_.clauseLiterals[k];
        uint32_t& held = literalStamps[literal];
        if ((held & ~1u) != known) {
          budget.Charge(1);
          held = known | (Holds(chars, pairs, program_.literals[literal]) ? 1 : 0);
        }
        if ((held & 1) != 0) {
          stamp = known | 1;
          break;
        }
      }
    }
    return (stamp & 1) != 0;
  };
  const auto consider = [&](uint32_t sentence) {
    for (uint32_t k = program_.sentenceClauseBegin[sentence];
         k < program_.sentenceClauseBegin[sentence + 1]; ++k) {
      if (!holds(program_.sentenceClauses[k])) return;
    }
    search.Sentence(sentence);
  };
  // The sentences that may start with the query's first character (every
  // one when the query is empty), in sentence order: those of the
  // character and those that may start with any, two sorted lists merged.
  if (text.lo < text.hi) {
    auto it = program_.sentencesByFirst.find(text.chars[text.lo]);
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& some = it == program_.sentencesByFirst.end() ? kNone : it->second;
    const std::vector<uint32_t>& any = program_.sentencesAnyFirst;
    size_t a = 0, b = 0;
    while (a < some.size() || b < any.size()) {
      if (b == any.size() || (a < some.size() && some[a] < any[b])) {
        consider(some[a++]);
      } else {
        consider(any[b++]);
      }
    }
  } else {
    for (uint32_t i = 0; i < program_.sentences.size(); ++i) consider(i);
  }
  return search.Best(query);
}

}  // namespace lumen::templates
