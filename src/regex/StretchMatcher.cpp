#include "regex/StretchMatcher.h"

namespace lumen::regex {

uint32_t StretchMatcher::Add(const WString& stretch) {
  const WString& text = folded_ ? FoldText(stretch) : stretch;
  const auto [it, inserted] = ids_.try_emplace(text, static_cast<uint32_t>(length_.size()));
  // Simple case folding keeps the length.
  if (inserted) length_.push_back(static_cast<uint32_t>(text.size()));
  return it->second;
}

void StretchMatcher::Build(size_t maxTableEntries) {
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
  ids_.clear();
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
  BuildAutomaton(maxTableEntries);
  if (symbols_ == 0) {
    // The trie walk reports each node's own stretch.
    outBegin_.push_back(0);
    for (uint32_t id : end_) {
      if (id != kNoStretch) outIds_.push_back(id);
      outBegin_.push_back(static_cast<uint32_t>(outIds_.size()));
    }
  }
}

// Folded, every case variant of a character of the (folded) stretches has
// its symbol: the automaton then folds the text as it reads it, at no cost.
void StretchMatcher::AddCaseVariantSymbols(const std::vector<WChar>& alphabet) {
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

void StretchMatcher::BuildAutomaton(size_t maxTableEntries) {
  std::vector<WChar> alphabet(label_.begin(), label_.end());
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  const size_t nodes = end_.size();
  if (alphabet.empty() || alphabet.size() >= UINT16_MAX || nodes >= kEnds ||
      nodes * (alphabet.size() + 1) > maxTableEntries) {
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
    outIds_.insert(outIds_.end(), ids.begin(), ids.end());
    outBegin_.push_back(static_cast<uint32_t>(outIds_.size()));
  }
  for (uint32_t& next : delta_) {
    if (!out[next].empty()) next |= kEnds;
  }
}

}  // namespace lumen::regex
