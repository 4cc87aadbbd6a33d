#include "tagger/VocabularyIndex.h"

#include <algorithm>
#include <utility>

#include "common/UnicodeProperties.h"

namespace lumen {

namespace {

// Budget steps per step to a child, against one per character of a tail or
// of most other work: about what each costs.
constexpr uint64_t kChildStepCost = 16;

// One word with the vocabulary holding it. prefix packs the first two code
// units (0 past the end), so that most comparisons of the sort below need
// not leave the array: a smaller prefix means a smaller word, and equal
// prefixes fall back to the whole words. The word's characters lie in the
// configuration or, rewritten, in the build's pool of rewritten words.
struct Entry {
  uint64_t prefix;
  const WChar* data;
  uint32_t size;
  uint32_t vocab;

  WStringView word() const { return WStringView(data, size); }
};

uint64_t Prefix(WStringView word) {
  const uint64_t first = static_cast<uint32_t>(word[0]);
  const uint64_t second = word.size() > 1 ? static_cast<uint32_t>(word[1]) : 0;
  return (first << 32) | second;
}

// word with each run of White_Space written as one U+0020, appended to out.
void AppendCollapsed(WStringView word, PageVector<WChar>& out) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (!IsWhiteSpace(word[i])) {
      out.push_back(word[i]);
    } else if (i == 0 || !IsWhiteSpace(word[i - 1])) {
      out.push_back(U' ');
    }
  }
}

// Every word with its vocabulary, the vocabulary names in name order into
// names. Rewritten (folded or collapsed), the words are written one after
// the other into rewrittenWords (reserved for all of them: it never moves)
// and the entries point there; otherwise at the configuration's words.
PageVector<Entry> CollectEntries(const VocabMap& vocabs, bool folded, bool collapse,
                                 PageVector<WChar>& rewrittenWords,
                                 std::vector<std::string>& names) {
  PageVector<Entry> entries;
  size_t total = 0;
  size_t characters = 0;
  for (const auto& [name, words] : vocabs) {
    total += words.size();
    if (folded || collapse) {
      for (WStringView word : words) characters += word.size();
    }
  }
  entries.reserve(total);
  rewrittenWords.reserve(characters);
  WString foldedWord;
  for (const auto& [name, words] : vocabs) {
    const auto vocab = static_cast<uint32_t>(names.size());
    names.push_back(name);
    for (WStringView word : words) {
      if (word.empty()) continue;  // a stretch is never empty
      WStringView key = word;
      if (folded || collapse) {
        // Folding maps one code point to one and collapsing only shortens:
        // the rewritten word fits in the room reserved for the word.
        const size_t begin = rewrittenWords.size();
        if (folded) {
          regex::FoldTextInto(word, foldedWord);
          key = foldedWord;
        }
        if (collapse) {
          AppendCollapsed(key, rewrittenWords);
        } else {
          rewrittenWords.insert(rewrittenWords.end(), key.begin(), key.end());
        }
        key = WStringView(rewrittenWords.data() + begin, rewrittenWords.size() - begin);
      }
      entries.push_back(Entry{Prefix(key), key.data(), static_cast<uint32_t>(key.size()), vocab});
    }
  }
  return entries;
}

// Copies v into a buffer of exactly its size, giving the old one back.
template <typename T>
void Fit(PageVector<T>& v) {
  if (v.capacity() != v.size()) PageVector<T>(v.begin(), v.end()).swap(v);
}

}  // namespace

VocabularyIndex::VocabularyIndex(const VocabMap& vocabs, regex::CaseMatching caseMatching,
                                 bool collapseWhitespace)
    : folded_(caseMatching == regex::CaseMatching::kFolded), collapse_(collapseWhitespace) {
  // The build's temporaries live in this scope and are given back before
  // the index is done: the pool of sorted words and its entries first, the
  // arrays of the index copied to their exact sizes last.
  {
    PageVector<WChar> rewrittenWords;
    PageVector<Entry> entries = CollectEntries(vocabs, folded_, collapse_, rewrittenWords, names_);
    // By word, then vocabulary (= name order). One vocabulary's set is
    // sorted already; more are merged by the sort. Folded (or collapsed)
    // words are in no order, and words of one vocabulary that fold alike
    // are one word.
    const bool rewritten = folded_ || collapse_;
    if (vocabs.size() > 1 || rewritten) {
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (int c = a.word().compare(b.word()); c != 0) return c < 0;
        return a.vocab < b.vocab;
      });
    }
    if (rewritten) {
      entries.erase(std::unique(entries.begin(), entries.end(),
                                [](const Entry& a, const Entry& b) {
                                  return a.vocab == b.vocab && a.word() == b.word();
                                }),
                    entries.end());
    }
    Build(entries);
  }
  Fit(label_);
  Fit(nodes_);
  Fit(vocabs_);
  Fit(tails_);
}

template <typename Entries>
void VocabularyIndex::Build(const Entries& entries) {
  // The words copied once, in sorted order, into one array: the build below
  // reads each word once per level, and reading neighbours in one array is
  // far cheaper than following a pointer into the set for every character.
  PageVector<WChar> pool;
  PageVector<uint32_t> wordBegin;
  size_t characters = 0;
  for (const auto& entry : entries) characters += entry.size;
  pool.reserve(characters);
  wordBegin.reserve(entries.size() + 1);
  for (const auto& entry : entries) {
    wordBegin.push_back(static_cast<uint32_t>(pool.size()));
    pool.insert(pool.end(), entry.data, entry.data + entry.size);
  }
  wordBegin.push_back(static_cast<uint32_t>(pool.size()));
  auto size = [&](size_t e) { return wordBegin[e + 1] - wordBegin[e]; };
  auto at = [&](size_t e, uint32_t depth) { return pool[wordBegin[e] + depth]; };
  // The last entry holding the same word as entry e (one word in several
  // vocabularies): equal words are neighbours, each compared once, so a
  // node's range holds a single word exactly when its first entry's run
  // reaches its last. Comparing the range's ends at every level instead
  // costs the shared prefix again per level: quadratic in a long prefix.
  PageVector<uint32_t> sameUntil(entries.size());
  for (size_t e = entries.size(); e-- > 0;) {
    const bool next = e + 1 < entries.size() && size(e) == size(e + 1) &&
                      std::equal(pool.begin() + wordBegin[e], pool.begin() + wordBegin[e + 1],
                                 pool.begin() + wordBegin[e + 1]);
    sameUntil[e] = next ? sameUntil[e + 1] : static_cast<uint32_t>(e);
  }
  vocabs_.reserve(entries.size());

  // Breadth-first over ranges of entries that share a prefix: a node is
  // (its entries, its depth). Numbering nodes in the order they are queued
  // puts each node's children in one run right after the previous node's.
  struct Pending {
    uint32_t begin;
    uint32_t end;
    uint32_t depth;
  };
  PageVector<Pending> queue;
  queue.push_back(Pending{0, static_cast<uint32_t>(entries.size()), 0});
  label_.push_back(0);
  for (size_t n = 0; n < queue.size(); ++n) {
    const Pending node = queue[n];
    nodes_.push_back(NodeRecord{static_cast<uint32_t>(queue.size()),
                                static_cast<uint32_t>(vocabs_.size()),
                                static_cast<uint32_t>(tails_.size())});
    if (node.begin == node.end) continue;  // the root of an empty index
    const bool oneWord = n > 0 && sameUntil[node.begin] >= node.end - 1;
    if (oneWord) {
      // A leaf: the rest of its single word, then its vocabularies.
      tails_.insert(tails_.end(), pool.begin() + wordBegin[node.begin] + node.depth,
                    pool.begin() + wordBegin[node.begin + 1]);
      for (size_t e = node.begin; e < node.end; ++e) vocabs_.push_back(entries[e].vocab);
      continue;
    }
    uint32_t e = node.begin;
    // The word that ends at this node sorts first among its entries.
    while (e < node.end && size(e) == node.depth) vocabs_.push_back(entries[e++].vocab);
    while (e < node.end) {
      const WChar c = at(e, node.depth);
      uint32_t runEnd = e + 1;
      while (runEnd < node.end && at(runEnd, node.depth) == c) ++runEnd;
      queue.push_back(Pending{e, runEnd, node.depth + 1});
      label_.push_back(c);
      e = runEnd;
    }
  }
  nodes_.push_back(NodeRecord{static_cast<uint32_t>(queue.size()),
                              static_cast<uint32_t>(vocabs_.size()),
                              static_cast<uint32_t>(tails_.size())});
}

size_t VocabularyIndex::MemoryBytes() const {
  return label_.capacity() * sizeof(WChar) + tails_.capacity() * sizeof(WChar) +
         nodes_.capacity() * sizeof(NodeRecord) + vocabs_.capacity() * sizeof(uint32_t);
}

uint32_t VocabularyIndex::Child(uint32_t node, WChar c) const {
  const auto first = label_.begin() + nodes_[node].firstChild;
  const auto last = label_.begin() + nodes_[node + 1].firstChild;
  auto it = last - first <= 8 ? std::find(first, last, c) : std::lower_bound(first, last, c);
  if (it == last || *it != c) return kNoNode;
  return static_cast<uint32_t>(it - label_.begin());
}

template <typename Report>
void VocabularyIndex::Walk(WStringView query, const uint8_t* edges, Report& report,
                           QueryBudget& budget) const {
  const size_t n = query.size();
  for (size_t s = 0; s < n; ++s) {
    if (edges != nullptr && edges[s] == 0) {
      budget.Charge(1);
      continue;
    }
    uint32_t node = 0;
    size_t depth = 0;
    size_t tailSteps = 0;
    while (s + depth < n) {
      node = Child(node, query[s + depth]);
      if (node == kNoNode) break;
      ++depth;
      if (IsLeaf(node)) {
        const uint32_t tailBegin = nodes_[node].tailBegin;
        const uint32_t tailEnd = nodes_[node + 1].tailBegin;
        const size_t tail = tailEnd - tailBegin;
        if (s + depth + tail <= n) {
          const auto first = tails_.begin() + tailBegin;
          tailSteps = static_cast<size_t>(
              std::mismatch(first, tails_.begin() + tailEnd,
                            query.begin() + static_cast<std::ptrdiff_t>(s + depth))
                  .first -
              first);
          if (tailSteps == tail) report(node, s, depth + tail);
        }
        break;
      }
      report(node, s, depth);
    }
    // A step to a child searches the children; a tail is compared as one
    // run of characters, far cheaper per character.
    budget.Charge(kChildStepCost * depth + tailSteps + 1);
  }
}

template <typename Report>
void VocabularyIndex::WalkCollapsed(WStringView query, const uint8_t* edges, Report& report,
                                    QueryBudget& budget) const {
  const size_t n = query.size();
  // The character at p as the words hold it, p moved past it: a run of
  // White_Space is one space.
  auto next = [&](size_t& p) -> WChar {
    if (!IsWhiteSpace(query[p])) return query[p++];
    while (p < n && IsWhiteSpace(query[p])) ++p;
    return U' ';
  };
  for (size_t s = 0; s < n; ++s) {
    if ((edges != nullptr && edges[s] == 0) ||
        (s > 0 && IsWhiteSpace(query[s]) && IsWhiteSpace(query[s - 1]))) {
      budget.Charge(1);  // no start inside a run
      continue;
    }
    uint32_t node = 0;
    size_t p = s;
    size_t steps = 0;
    while (p < n) {
      node = Child(node, next(p));
      ++steps;
      if (node == kNoNode) break;
      if (IsLeaf(node)) {
        bool whole = true;
        for (uint32_t t = nodes_[node].tailBegin; t < nodes_[node + 1].tailBegin && whole; ++t) {
          ++steps;
          whole = p < n && next(p) == tails_[t];
        }
        if (whole) report(node, s, p - s);
        break;
      }
      report(node, s, p - s);
    }
    budget.Charge(kChildStepCost * steps + 1);
  }
}

void VocabularyIndex::Tag(WStringView query, const std::vector<uint32_t>& nameIds, size_t maxTags,
                          std::vector<TagSpan>& tags, QueryBudget& budget,
                          const uint8_t* edges) const {
  if (names_.empty() || empty()) return;
  struct Hit {
    uint32_t vocab;
    uint32_t start;
    uint32_t length;
  };
  // Walking start by start and, within a start, character by character
  // yields each vocabulary's hits by start then length; a stable sort by
  // vocabulary then gives the plain pass's order.
  // Kept per thread: a query allocates nothing here once its thread has
  // warmed up, and a hostile query's million hits are given back after it.
  thread_local std::vector<Hit> hits;
  hits.clear();
  struct Trim {
    ~Trim() {
      if (hits.capacity() > (size_t{1} << 16)) std::vector<Hit>().swap(hits);
    }
  } trim;
  // Folded, the walk reads the query folded (one code point to one, so
  // every position is the query's own).
  thread_local WString foldedQuery;
  struct TrimFolded {
    ~TrimFolded() {
      if (foldedQuery.capacity() > (size_t{1} << 16)) WString().swap(foldedQuery);
    }
  } trimFolded;
  if (folded_) {
    regex::FoldTextInto(query, foldedQuery);
    query = foldedQuery;
  }
  const size_t room = maxTags > tags.size() ? maxTags - tags.size() : 0;
  auto report = [&](uint32_t node, size_t start, size_t length) {
    if (edges != nullptr && edges[start + length] == 0) return;
    for (uint32_t i = nodes_[node].vocabBegin; i < nodes_[node + 1].vocabBegin; ++i) {
      if (hits.size() == room) throw TagLimitError();
      hits.push_back(Hit{vocabs_[i], static_cast<uint32_t>(start), static_cast<uint32_t>(length)});
    }
  };
  if (collapse_) {
    WalkCollapsed(query, edges, report, budget);
  } else {
    Walk(query, edges, report, budget);
  }
  budget.Charge(hits.size());
  tags.reserve(tags.size() + hits.size());
  if (names_.size() == 1 ||
      std::is_sorted(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.vocab < b.vocab; })) {
    for (const Hit& h : hits) {
      tags.push_back(TagSpan{nameIds[h.vocab], h.start, static_cast<int32_t>(h.length)});
    }
    return;
  }
  // Stable by vocabulary: each vocabulary's hits, in walk order, one
  // vocabulary after the other.
  thread_local std::vector<uint32_t> next;  // per vocabulary: where its next hit goes
  next.assign(names_.size(), 0);
  for (const Hit& h : hits) ++next[h.vocab];
  uint32_t offset = static_cast<uint32_t>(tags.size());
  for (uint32_t& slot : next) offset += std::exchange(slot, offset);
  tags.resize(offset);
  for (const Hit& h : hits) {
    tags[next[h.vocab]++] = TagSpan{nameIds[h.vocab], h.start, static_cast<int32_t>(h.length)};
  }
}

}  // namespace lumen

namespace lumen {

namespace {

// A distance past every bound: the walk's rows hold small counts, and one
// more than this still fits.
constexpr uint8_t kFar = 0x7f;

// Working storage of one thread's fuzzy walks, given back after a large
// query.
struct FuzzyScratch {
  struct Frame {
    uint32_t node;
    uint32_t tail;  // characters of a leaf's tail behind this place
    uint32_t depth;
  };
  WString folded;
  WString text;                // what the trie is walked with
  std::vector<uint32_t> at;    // text[i] is query[at[i]]
  std::vector<uint32_t> stop;  // from i on, the first character of a script without spaces
  std::vector<uint8_t> rows;   // by depth: the band of distances
  WString path;                // the labels down to the current place
  std::vector<Frame> stack;
  void Trim() {
    constexpr size_t kKept = size_t{1} << 16;
    if (text.capacity() > kKept) {
      WString().swap(folded);
      WString().swap(text);
      std::vector<uint32_t>().swap(at);
      std::vector<uint32_t>().swap(stop);
    }
    if (rows.capacity() > kKept) std::vector<uint8_t>().swap(rows);
    if (path.capacity() > kKept) WString().swap(path);
    if (stack.capacity() > kKept) std::vector<Frame>().swap(stack);
  }
};

}  // namespace

void VocabularyIndex::FuzzyTag(WStringView query, const uint8_t* edges, uint32_t maxEdits,
                               uint32_t minWordLength, size_t maxHits, std::vector<FuzzyHit>& hits,
                               QueryBudget& budget) const {
  if (names_.empty() || empty() || maxEdits == 0 || query.empty()) return;
  // The thread's storage is borrowed for the walk and given back after it
  // (trimmed): the walk's loops then reach it as locals, never through the
  // thread-local lookup a shared library pays per access.
  thread_local FuzzyScratch kept;
  FuzzyScratch scratch = std::move(kept);
  struct GiveBack {
    FuzzyScratch& from;
    FuzzyScratch& to;
    ~GiveBack() {
      from.Trim();
      to = std::move(from);
    }
  } giveBack{scratch, kept};
  // The walk compares the query as the words are held: folded, each run of
  // White_Space one space.
  WStringView source = query;
  if (folded_) {
    regex::FoldTextInto(query, scratch.folded);
    source = scratch.folded;
  }
  WString& text = scratch.text;
  std::vector<uint32_t>& at = scratch.at;
  text.clear();
  at.clear();
  for (size_t i = 0; i < source.size(); ++i) {
    WChar c = source[i];
    if (collapse_ && IsWhiteSpace(c)) {
      if (i > 0 && IsWhiteSpace(source[i - 1])) continue;
      c = U' ';
    }
    text.push_back(c);
    at.push_back(static_cast<uint32_t>(i));
  }
  const size_t m = text.size();
  std::vector<uint32_t>& stop = scratch.stop;
  stop.resize(m + 1);
  stop[m] = static_cast<uint32_t>(m);
  for (size_t i = m; i-- > 0;) {
    stop[i] = IsWrittenWithoutSpaces(text[i]) ? static_cast<uint32_t>(i) : stop[i + 1];
  }
  budget.Charge(2 * query.size() + 1);

  const int k = static_cast<int>(std::min<uint32_t>(maxEdits, 2));
  const int band = 2 * k + 1;  // row b holds the distance to the query's first depth + b - k
  std::vector<uint8_t>& rows = scratch.rows;
  WString& path = scratch.path;
  std::vector<FuzzyScratch::Frame>& stack = scratch.stack;
  const size_t first = hits.size();
  // One start's hits, from startFirst on, each (vocabulary, length) once
  // with its fewest edits; among equal ones the first word the walk met
  // (the smallest). Done whenever a start has gathered many, so that a
  // stretch near thousands of words holds no more than a few at a time.
  size_t startFirst = first;
  size_t compacted = 0;  // this start's hits after its last compaction
  auto compact = [&] {
    const auto begin = hits.begin() + static_cast<std::ptrdiff_t>(startFirst);
    std::stable_sort(begin, hits.end(), [](const FuzzyHit& a, const FuzzyHit& b) {
      if (a.vocab != b.vocab) return a.vocab < b.vocab;
      if (a.length != b.length) return a.length < b.length;
      return a.edits < b.edits;
    });
    hits.erase(std::unique(begin, hits.end(),
                           [](const FuzzyHit& a, const FuzzyHit& b) {
                             return a.vocab == b.vocab && a.length == b.length;
                           }),
               hits.end());
    if (hits.size() - first > maxHits) throw TagLimitError();
    compacted = hits.size() - startFirst;
  };
  constexpr size_t kCompactAfter = 256;
  uint64_t steps = 0;
  auto charge = [&] {
    budget.Charge(steps);
    steps = 0;
  };

  for (size_t s = 0; s < m; ++s) {
    const uint32_t q0 = at[s];
    if (edges[q0] == 0 || !IsWordCharacter(query[q0])) continue;
    const int limit = static_cast<int>(stop[s] - s);  // the query characters a match may take
    if (limit == 0) continue;
    const WChar* q = text.data() + s;
    startFirst = hits.size();
    compacted = 0;
    if (rows.size() < static_cast<size_t>(band)) rows.resize(static_cast<size_t>(band));
    for (int b = 0; b < band; ++b) {
      const int j = b - k;
      rows[static_cast<size_t>(b)] = j >= 0 && j <= limit ? static_cast<uint8_t>(j) : kFar;
    }
    stack.clear();
    // The root's children, in reverse so that they pop in label order.
    for (uint32_t c = EndChild(kRoot); c-- > FirstChild(kRoot);) stack.push_back({c, 0, 1});
    steps += EndChild(kRoot) - FirstChild(kRoot);
    while (!stack.empty()) {
      const FuzzyScratch::Frame f = stack.back();
      stack.pop_back();
      const uint32_t d = f.depth;
      const bool leaf = IsLeaf(f.node);
      const WChar label = f.tail == 0 ? Label(f.node) : Tail(f.node)[f.tail - 1];
      steps += static_cast<uint64_t>(band) + 2;
      if (steps >= 4096) charge();
      if (IsWrittenWithoutSpaces(label)) continue;
      if (rows.size() < static_cast<size_t>(d + 1) * band) {
        rows.resize(static_cast<size_t>(d + 1) * band * 2);
      }
      if (path.size() < d) path.resize(static_cast<size_t>(d) * 2);
      path[d - 1] = label;
      const uint8_t* parent = rows.data() + static_cast<size_t>(d - 1) * band;
      const uint8_t* grand = d >= 2 ? parent - band : nullptr;
      uint8_t* row = rows.data() + static_cast<size_t>(d) * band;
      uint8_t best = kFar;
      for (int b = 0; b < band; ++b) {
        const int j = static_cast<int>(d) + b - k;  // query characters taken
        int v = kFar;
        if (j >= 0 && j <= limit) {
          if (b + 1 < band) v = parent[b + 1] + 1;  // the word's character left out
          if (j >= 1) {
            v = std::min(v, parent[b] + (q[j - 1] != label ? 1 : 0));  // kept or replaced
            if (b >= 1) v = std::min(v, row[b - 1] + 1);  // a character of the query more
            if (grand != nullptr && j >= 2 && q[j - 1] == path[d - 2] && q[j - 2] == label) {
              v = std::min(v, grand[b] + 1);  // two characters swapped
            }
          }
        }
        row[b] = static_cast<uint8_t>(std::min(v, static_cast<int>(kFar)));
        best = std::min(best, row[b]);
      }
      if (best > k) continue;
      const auto tail = leaf ? static_cast<uint32_t>(Tail(f.node).size()) : 0;
      const std::span<const uint32_t> ending = Vocabs(f.node);
      const bool wordEnd = !ending.empty() && (!leaf || f.tail == tail);
      if (wordEnd && d >= minWordLength) {
        for (int b = 0; b < band; ++b) {
          const int j = static_cast<int>(d) + b - k;
          if (row[b] == 0 || row[b] > k || j < 1) continue;
          const uint32_t last = at[s + static_cast<size_t>(j) - 1];
          if (!IsWordCharacter(query[last]) || edges[last + 1] == 0) continue;
          for (const uint32_t vocab : ending) {
            hits.push_back(FuzzyHit{vocab, q0, last + 1 - q0, row[b], WString(path, 0, d)});
            if (hits.size() - startFirst >= 2 * compacted + kCompactAfter) compact();
          }
          steps += ending.size() + d;
        }
      }
      if (leaf) {
        if (f.tail < tail) stack.push_back({f.node, f.tail + 1, d + 1});
        continue;
      }
      const uint32_t begin = FirstChild(f.node);
      const uint32_t end = EndChild(f.node);
      if (best < k) {
        for (uint32_t c = end; c-- > begin;) stack.push_back({c, 0, d + 1});
        steps += end - begin;
        continue;
      }
      // No edit left: a child goes on only as the next character of the
      // query at some alignment (or as the first of a swapped pair), so
      // those few are looked up instead of every child tried.
      WChar wanted[2 * 5];  // two per row: band is at most 5
      size_t count = 0;
      for (int b = 0; b < band; ++b) {
        const int j = static_cast<int>(d) + b - k;  // the child takes q[j]
        if (row[b] <= k && j >= 0 && j < limit) wanted[count++] = q[j];
        if (parent[b] < k && j >= 1 && j < limit && q[j] == label) wanted[count++] = q[j - 1];
      }
      // Sorted and each once (a handful: insertion).
      for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0 && wanted[j] < wanted[j - 1]; --j)
          std::swap(wanted[j], wanted[j - 1]);
      }
      count = static_cast<size_t>(std::unique(wanted, wanted + count) - wanted);
      for (size_t w = count; w-- > 0;) {
        const uint32_t c = Child(f.node, wanted[w]);
        if (c != kNoNode) stack.push_back({c, 0, d + 1});
      }
      steps += kChildStepCost * count;
    }
    compact();
    charge();
  }
  // By vocabulary, then start and length (each start's hits are in one run,
  // already by vocabulary and length).
  std::stable_sort(hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end(),
                   [](const FuzzyHit& a, const FuzzyHit& b) {
                     if (a.vocab != b.vocab) return a.vocab < b.vocab;
                     return a.start < b.start;
                   });
  budget.Charge(hits.size() - first);
}

}  // namespace lumen
