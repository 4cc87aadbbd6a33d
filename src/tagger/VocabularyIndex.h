// One index over the words of every vocabulary, for the vocabulary pass of
// the tagger.
//
// The plain pass probes each vocabulary's word set with every stretch of the
// query up to that vocabulary's longest word: vocabularies x positions x
// lengths ordered-set lookups, each on a fresh substring. Here all words
// live in one trie keyed by code point. A query is walked once from each
// start position, as far as some word continues, and every word end reached
// reports the vocabularies holding that word. The cost grows with the
// query's length times the longest word, not with the number of
// vocabularies, and nothing is allocated per probe.
//
// The trie is compact, for vocabularies of millions of words: nodes are
// numbered breadth first, so each node's children are one run of nodes
// (sorted by character, searched by bisection) and a node needs no child
// list of its own. A subtree that holds a single word ends in one leaf that
// keeps the rest of the word as a tail of characters, instead of one node
// per character. Everything lives in a few flat arrays, each sized exactly
// and, when large, mapped on its own (common/PageAllocator.h); the build's
// temporaries are too, so that none of them stays resident in the heap once
// the index is built, and no word is a heap object of its own.
//
// Walking the trie for a search of one's own (a bounded edit-distance walk,
// say): start at kRoot; a node's children are the nodes
// [FirstChild(n), EndChild(n)), in rising order of Label, the character on
// the edge into each (Child(n, c) finds one by its character). A node
// without children is a leaf: Tail(n) is the rest of its single word, past
// its label; every other node has an empty tail. Vocabs(n) lists the
// vocabularies (indices into names(), rising) of the word that ends at n,
// for a leaf at the end of its tail; it is empty where no word ends. The
// words are held as the walk reads the query: folded() means every word is
// case-folded (regex::FoldText), so a walk folds each query character
// alike; collapsed() means each run of White_Space in a word is one U+0020,
// which a run of White_Space in the query, taken whole, matches.
//
// Findings come out exactly in the plain pass's order: vocabulary by name,
// then start, then length. Immutable once built; safe for concurrent use.
//
// The walk from one start position goes as far as some word continues, so
// a query costs n x min(n, L) steps for n characters and a longest word of
// L: quadratic when words share a long prefix that the query repeats. Each
// start position's steps are charged to the query's budget as it ends.
#ifndef LUMEN_TAGGER_VOCABULARY_INDEX_H_
#define LUMEN_TAGGER_VOCABULARY_INDEX_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "common/PageAllocator.h"
#include "common/QueryBudget.h"
#include "config/NluConfig.h"
#include "regex/CaseFolding.h"
#include "tagger/TagLimit.h"

namespace lumen {

class VocabularyIndex {
 public:
  VocabularyIndex() = default;
  // Folded, words match regardless of case: the words are folded here and
  // each query character as the trie is walked; spans keep the query's
  // positions.
  // collapseWhitespace: each run of White_Space in a word is one space, and
  // a run of White_Space in the query, taken whole, matches a space of a
  // word (a stretch never starts or ends inside such a run).
  explicit VocabularyIndex(const VocabMap& vocabs,
                           regex::CaseMatching caseMatching = regex::CaseMatching::kExact,
                           bool collapseWhitespace = false);

  // Appends a span for every stretch of query that is a word of a
  // vocabulary, named nameIds[v] for the v-th vocabulary in name order.
  // Throws TagLimitError when tags would pass maxTags, and what budget
  // throws.
  // With edges (query.size() + 1 flags, common/UnicodeProperties.h's
  // WordEdges), only stretches that start and end at an edge.
  void Tag(WStringView query, const std::vector<uint32_t>& nameIds, size_t maxTags,
           std::vector<TagSpan>& tags, QueryBudget& budget, const uint8_t* edges = nullptr) const;

  // One word of the query that a vocabulary word matches with edits.
  struct FuzzyHit {
    uint32_t vocab;  // the vocabulary, by its index in names()
    uint32_t start;
    uint32_t length;
    uint32_t edits;  // 1 to maxEdits
    WString word;    // the vocabulary word as the index holds it (folded, collapsed)
  };

  // Appends to hits every stretch of query that starts and ends with a word
  // character at a word boundary (edges: WordEdges of query) and is within
  // maxEdits edits (optimal string alignment: insertions, deletions,
  // substitutions, swaps of adjacent characters) of a word of at least
  // minWordLength characters, with at least one edit; for each (vocabulary,
  // start, length) once, with its fewest edits (the first such word in
  // code-point order). Characters of the scripts written without spaces
  // match no word. The walk descends the trie as far as the edits allow,
  // never word by word; its steps are charged to budget. Throws
  // TagLimitError past maxHits hits, and what budget throws.
  void FuzzyTag(WStringView query, const uint8_t* edges, uint32_t maxEdits, uint32_t minWordLength,
                size_t maxHits, std::vector<FuzzyHit>& hits, QueryBudget& budget) const;

  // The vocabulary names, in name order.
  const std::vector<std::string>& names() const { return names_; }

  // The trie, node by node (see the top of this file); walk it only when
  // it holds a word.
  bool empty() const { return nodes_.size() < 2 || nodes_[0].firstChild == nodes_[1].firstChild; }
  static constexpr uint32_t kRoot = 0;
  static constexpr uint32_t kNoNode = UINT32_MAX;
  uint32_t NodeCount() const { return static_cast<uint32_t>(label_.size()); }
  uint32_t FirstChild(uint32_t node) const { return nodes_[node].firstChild; }
  uint32_t EndChild(uint32_t node) const { return nodes_[node + 1].firstChild; }
  WChar Label(uint32_t node) const { return label_[node]; }
  uint32_t Child(uint32_t node, WChar c) const;  // kNoNode when there is none
  bool IsLeaf(uint32_t node) const {
    return nodes_[node].firstChild == nodes_[node + 1].firstChild;
  }
  WStringView Tail(uint32_t node) const {
    return WStringView(tails_.data() + nodes_[node].tailBegin,
                       nodes_[node + 1].tailBegin - nodes_[node].tailBegin);
  }
  std::span<const uint32_t> Vocabs(uint32_t node) const {
    return std::span<const uint32_t>(vocabs_.data() + nodes_[node].vocabBegin,
                                     nodes_[node + 1].vocabBegin - nodes_[node].vocabBegin);
  }
  bool folded() const { return folded_; }
  bool collapsed() const { return collapse_; }
  // The bytes the index holds, its arrays as allocated.
  size_t MemoryBytes() const;

 private:
  // The trie over entries (each with data, size and vocab), sorted by word
  // then vocabulary.
  template <typename Entries>
  void Build(const Entries& entries);
  // The walks from every start position, calling report(node, start,
  // length) at each word end; the second takes runs of White_Space whole.
  template <typename Report>
  void Walk(WStringView query, const uint8_t* edges, Report& report, QueryBudget& budget) const;
  template <typename Report>
  void WalkCollapsed(WStringView query, const uint8_t* edges, Report& report,
                     QueryBudget& budget) const;

  std::vector<std::string> names_;  // vocabulary names in name order
  // Node n: the character on the edge into it label_[n] (apart, so that
  // a search of the children reads their labels alone), its children
  // [nodes_[n].firstChild, nodes_[n + 1].firstChild), the vocabularies of
  // the word that ends there (for a leaf: at the end of its tail)
  // vocabs_[nodes_[n].vocabBegin .. nodes_[n + 1].vocabBegin), and for a
  // leaf its tail tails_[nodes_[n].tailBegin .. nodes_[n + 1].tailBegin).
  // A node's offsets and its successor's lie side by side: one cache line
  // for all three ranges. Node 0 is the root; nodes_ has one record more
  // than there are nodes, closing the last node's ranges.
  struct NodeRecord {
    uint32_t firstChild;
    uint32_t vocabBegin;
    uint32_t tailBegin;
  };
  PageVector<WChar> label_;
  PageVector<NodeRecord> nodes_;
  PageVector<uint32_t> vocabs_;
  PageVector<WChar> tails_;
  bool folded_ = false;
  bool collapse_ = false;
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_VOCABULARY_INDEX_H_
