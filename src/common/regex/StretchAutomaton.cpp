#include "common/regex/StretchAutomaton.h"

#include <algorithm>

#include "common/UnicodeProperties.h"

namespace lumen::regex {

namespace {
constexpr uint32_t kNoStretch = UINT32_MAX;
constexpr WChar kRootTable = 0x10000;
// Largest transition table built (entries of 4 bytes): past it, the trie walk.
constexpr size_t kMaxAutomatonEntries = size_t{4} << 20;
}  // namespace

void StretchAutomaton::Add(const WString& stretch, uint32_t key) {
  const WString& text = folded_ ? FoldText(stretch) : stretch;
  const auto [it, inserted] = ids_.try_emplace(text, static_cast<uint32_t>(length_.size()));
  if (inserted) {
    length_.push_back(static_cast<uint32_t>(stretch.size()));
    keysOf_.emplace_back();
  }
  keysOf_[it->second].push_back(key);
  keys_ = std::max<size_t>(keys_, size_t{key} + 1);
}

void StretchAutomaton::Build() {
  // A plain trie first, then flattened breadth first.
  std::vector<std::map<WChar, uint32_t>> children(1);
  std::vector<uint32_t> ends(1, kNoStretch);
  for (const auto& [text, id] : ids_) {
    uint32_t node = 0;
    for (WChar c : text) {
      auto [it, inserted] = children[node].try_emplace(c, static_cast<uint32_t>(children.size()));
      if (inserted) {
        children.emplace_back();
        ends.push_back(kNoStretch);
      }
      node = it->second;
    }
    ends[node] = id;
  }
  // Number nodes breadth first so each node's children are one run.
  std::vector<uint32_t> order{0};
  std::vector<uint32_t> number(children.size());
  for (size_t i = 0; i < order.size(); ++i) {
    number[order[i]] = static_cast<uint32_t>(i);
    for (const auto& [c, child] : children[order[i]]) order.push_back(child);
  }
  for (uint32_t old : order) {
    first_.push_back(static_cast<uint32_t>(label_.size()));
    end_.push_back(ends[old]);
    for (const auto& [c, child] : children[old]) {
      label_.push_back(c);
      child_.push_back(number[child]);
    }
  }
  first_.push_back(static_cast<uint32_t>(label_.size()));
  rootChild_.assign(first_[1] == 0 ? 0 : kRootTable, kNoStretch);
  for (uint32_t e = first_[0]; e < first_[1]; ++e) {
    // Folded, a text character reaches the child of its folding.
    WChar variants[kMaxCaseVariants] = {label_[e]};
    const size_t n = folded_ ? CaseVariants(label_[e], variants) : 1;
    for (size_t i = 0; i < n; ++i) {
      if (variants[i] < kRootTable) rootChild_[variants[i]] = child_[e];
    }
  }
  ids_.clear();
  BuildAutomaton();
}

// Folded, every case variant of a character of the (folded) stretches has
// its symbol: the automaton then folds the text as it reads it, at no cost.
void StretchAutomaton::AddCaseVariantSymbols(const std::vector<WChar>& alphabet) {
  for (size_t i = 0; i < alphabet.size(); ++i) {
    const auto symbol = static_cast<uint16_t>(i + 1);
    WChar variants[kMaxCaseVariants];
    const size_t n = CaseVariants(alphabet[i], variants);
    for (size_t v = 0; v < n; ++v) {
      if (variants[v] == alphabet[i]) continue;
      if (variants[v] < kRootTable) {
        smallSymbol_[variants[v]] = symbol;
      } else {
        bigSymbol_.emplace_back(variants[v], symbol);
      }
    }
  }
  std::sort(bigSymbol_.begin(), bigSymbol_.end());
}

uint32_t StretchAutomaton::Symbol(WChar c) const {
  if (c < kRootTable) return smallSymbol_[c];
  auto it = std::lower_bound(bigSymbol_.begin(), bigSymbol_.end(), std::make_pair(c, uint16_t{0}));
  return it != bigSymbol_.end() && it->first == c ? it->second : 0;
}

void StretchAutomaton::BuildAutomaton() {
  std::vector<WChar> alphabet(label_.begin(), label_.end());
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  const size_t nodes = end_.size();
  if (alphabet.empty() || alphabet.size() >= UINT16_MAX ||
      nodes * (alphabet.size() + 1) > kMaxAutomatonEntries) {
    return;
  }
  symbols_ = alphabet.size() + 1;
  smallSymbol_.assign(kRootTable, 0);
  for (size_t i = 0; i < alphabet.size(); ++i) {
    const auto symbol = static_cast<uint16_t>(i + 1);
    if (alphabet[i] < kRootTable) {
      smallSymbol_[alphabet[i]] = symbol;
    } else {
      bigSymbol_.emplace_back(alphabet[i], symbol);
    }
  }
  if (folded_) AddCaseVariantSymbols(alphabet);
  // Nodes are numbered breadth first, so a node's failure target (a
  // shorter suffix) is always complete before the node itself.
  delta_.assign(nodes * symbols_, 0);
  std::vector<uint32_t> fail(nodes, 0);
  std::vector<std::vector<uint32_t>> out(nodes);
  for (uint32_t u = 0; u < nodes; ++u) {
    if (end_[u] != kNoStretch) out[u].push_back(end_[u]);
    if (u != 0) out[u].insert(out[u].end(), out[fail[u]].begin(), out[fail[u]].end());
    uint32_t* row = &delta_[u * symbols_];
    if (u != 0) std::copy_n(&delta_[fail[u] * symbols_], symbols_, row);
    for (uint32_t e = first_[u]; e < first_[u + 1]; ++e) {
      const uint32_t v = child_[e];
      const uint32_t symbol = Symbol(label_[e]);
      // The child's failure target: where the parent's failure target goes
      // on this character (the root's children fail to the root).
      fail[v] = u == 0 ? 0 : delta_[fail[u] * symbols_ + symbol];
      row[symbol] = v;
    }
  }
  outBegin_.push_back(0);
  for (const auto& ids : out) {
    const size_t begin = outKeys_.size();
    for (uint32_t id : ids) {
      for (uint32_t key : keysOf_[id]) {
        const auto from = outKeys_.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto held = std::find(from, outKeys_.end(), key);
        if (held == outKeys_.end()) {
          outKeys_.push_back(key);
          outLength_.push_back(length_[id]);
        } else {
          uint32_t& length = outLength_[static_cast<size_t>(held - outKeys_.begin())];
          length = std::min(length, length_[id]);
        }
      }
    }
    outBegin_.push_back(static_cast<uint32_t>(outKeys_.size()));
  }
}

void StretchAutomaton::LastStarts(WStringView text, std::vector<size_t>& reach) const {
  if (first_.empty() || first_[1] == 0) return;
  if (symbols_ == 0) {
    WalkTrie(text, reach);
    return;
  }
  const uint32_t* delta = delta_.data();
  const uint32_t* outBegin = outBegin_.data();
  const uint32_t* outKeys = outKeys_.data();
  const uint32_t* outLength = outLength_.data();
  const uint16_t* smallSymbol = smallSymbol_.data();
  size_t* out = reach.data();
  const size_t symbols = symbols_;
  size_t state = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const WChar c = text[i];
    const uint32_t symbol = c < kRootTable ? smallSymbol[c] : Symbol(c);
    state = delta[state * symbols + symbol];
    const uint32_t outEnd = outBegin[state + 1];
    // A stretch ending at i starts at i + 1 - length.
    for (uint32_t k = outBegin[state]; k < outEnd; ++k) {
      size_t& r = out[outKeys[k]];
      r = std::max(r, i + 2 - outLength[k]);
    }
  }
}

void StretchAutomaton::Reach(uint32_t id, size_t value, std::vector<size_t>& reach) const {
  for (uint32_t key : keysOf_[id]) reach[key] = std::max(reach[key], value);
}

// Occurrences by their start, in increasing order.
void StretchAutomaton::WalkTrie(WStringView text, std::vector<size_t>& reach) const {
  for (size_t s = 0; s < text.size(); ++s) {
    uint32_t node = 0;
    size_t k = s;
    if (text[s] < kRootTable) {
      node = rootChild_[text[s]];
      if (node == kNoStretch) continue;
      if (end_[node] != kNoStretch) Reach(end_[node], s + 1, reach);
      ++k;
    }
    for (; k < text.size(); ++k) {
      const WChar c = folded_ ? SimpleCaseFold(text[k]) : text[k];
      const auto begin = label_.begin() + first_[node];
      const auto end = label_.begin() + first_[node + 1];
      const auto it = end - begin <= 8 ? std::find(begin, end, c) : std::lower_bound(begin, end, c);
      if (it == end || *it != c) break;
      node = child_[static_cast<size_t>(it - label_.begin())];
      if (end_[node] != kNoStretch) Reach(end_[node], s + 1, reach);
    }
  }
}

}  // namespace lumen::regex
