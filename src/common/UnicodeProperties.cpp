#include "common/UnicodeProperties.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumen {

namespace {

struct CodePointPair {
  WChar from;
  WChar to;
};
struct CodePointRange {
  WChar first;
  WChar last;
};

#include "UnicodeTables.inc"

// The foldings sorted by their target, for the variants of one target.
const std::vector<CodePointPair>& ByTarget() {
  static const std::vector<CodePointPair> sorted = [] {
    std::vector<CodePointPair> pairs(std::begin(kSimpleFoldings), std::end(kSimpleFoldings));
    std::sort(pairs.begin(), pairs.end(), [](const CodePointPair& a, const CodePointPair& b) {
      return a.to != b.to ? a.to < b.to : a.from < b.from;
    });
    return pairs;
  }();
  return sorted;
}

}  // namespace

WChar SimpleCaseFold(WChar c) {
  // Most text is ASCII: no search for it.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const auto* end = std::end(kSimpleFoldings);
  const auto* at = std::lower_bound(std::begin(kSimpleFoldings), end, c,
                                    [](const CodePointPair& p, WChar v) { return p.from < v; });
  return at != end && at->from == c ? at->to : c;
}

size_t CaseVariants(WChar c, WChar (&out)[kMaxCaseVariants]) {
  const WChar target = SimpleCaseFold(c);
  size_t n = 0;
  out[n++] = target;
  const std::vector<CodePointPair>& pairs = ByTarget();
  auto at = std::lower_bound(pairs.begin(), pairs.end(), target,
                             [](const CodePointPair& p, WChar v) { return p.to < v; });
  for (; at != pairs.end() && at->to == target && n < kMaxCaseVariants; ++at) out[n++] = at->from;
  std::sort(out, out + n);
  return n;
}

const std::vector<WChar>& CodePointsWithCaseVariants() {
  static const std::vector<WChar> cased = [] {
    std::vector<WChar> all;
    for (const CodePointPair& p : kSimpleFoldings) {
      all.push_back(p.from);
      all.push_back(p.to);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  return cased;
}

template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], WChar c) {
  const auto* end = std::end(ranges);
  const auto* at = std::upper_bound(std::begin(ranges), end, c,
                                    [](WChar v, const CodePointRange& r) { return v < r.first; });
  return at != std::begin(ranges) && c <= (at - 1)->last;
}

bool IsPunctuationSeparatorOrControl(WChar c) {
  return InRanges(kPunctuationSeparatorsControls, c);
}

bool IsWrittenWithoutSpaces(WChar c) { return c >= 0x80 && InRanges(kScriptsWithoutSpaces, c); }

bool IsWordLetter(WChar c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return InRanges(kLetters, c) && !InRanges(kScriptsWithoutSpaces, c);
}

bool IsWordCharacter(WChar c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return (InRanges(kLetters, c) || InRanges(kMarksAndDigits, c)) &&
         !InRanges(kScriptsWithoutSpaces, c);
}

void WordEdges(WStringView text, std::vector<uint8_t>& edges) {
  const size_t n = text.size();
  edges.assign(n + 1, 1);
  auto word = [&](size_t i) {
    const WChar c = text[i];
    if (c == U'\'' || c == U'\u2019') {
      return i > 0 && i + 1 < n && IsWordLetter(text[i - 1]) && IsWordLetter(text[i + 1]);
    }
    return IsWordCharacter(c);
  };
  bool before = false;  // text[i - 1] is a word character
  for (size_t i = 0; i < n; ++i) {
    const bool here = word(i);
    if (i > 0 && before && here) edges[i] = 0;
    before = here;
  }
}

bool IsWhiteSpace(WChar c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
         c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace lumen
