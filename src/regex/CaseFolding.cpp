#include "regex/CaseFolding.h"

#include <algorithm>

#include "common/UnicodeProperties.h"

namespace lumen::regex {

RangeList CloseUnderCaseFolding(const RangeList& ranges) {
  RangeList closed = NormalizeRanges(ranges);
  const std::vector<WChar>& cased = CodePointsWithCaseVariants();
  const size_t members = closed.size();
  auto it = cased.begin();
  for (size_t r = 0; r < members && it != cased.end(); ++r) {
    const CodeRange range = closed[r];
    it = std::lower_bound(it, cased.end(), range.first);
    for (; it != cased.end() && *it <= range.last; ++it) {
      WChar variants[kMaxCaseVariants];
      const size_t n = CaseVariants(*it, variants);
      for (size_t i = 0; i < n; ++i) closed.push_back({variants[i], variants[i]});
    }
  }
  return NormalizeRanges(std::move(closed));
}

void AppendFoldedLiteral(WChar c, WString* out) {
  WChar variants[kMaxCaseVariants];
  const size_t n = CaseVariants(c, variants);
  if (n <= 1) {
    AppendLiteral(c, out);
    return;
  }
  RangeList ranges;
  for (size_t i = 0; i < n; ++i) ranges.push_back({variants[i], variants[i]});
  *out += EmitRanges(ranges);
}

void FoldTextInto(WStringView text, WString& out) {
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(), SimpleCaseFold);
}

WString FoldText(WStringView text) {
  WString out;
  FoldTextInto(text, out);
  return out;
}

std::vector<bool> PlaceholderCharacters(WStringView text) {
  std::vector<bool> inside(text.size(), false);
  size_t open = WStringView::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'<') {
      open = i;
    } else if (text[i] == U'>' && open != WStringView::npos) {
      if (i > open + 1)
        std::fill(inside.begin() + static_cast<std::ptrdiff_t>(open),
                  inside.begin() + static_cast<std::ptrdiff_t>(i + 1), true);
      open = WStringView::npos;
    }
  }
  return inside;
}

void LiteralKeyInto(WStringView text, WString& out) {
  out.assign(text.begin(), text.end());
  size_t open = WStringView::npos;
  size_t folded = 0;  // out[0, folded) is final
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'<') {
      open = i;
    } else if (text[i] == U'>' && open != WStringView::npos) {
      if (i > open + 1) {
        for (; folded < open; ++folded) out[folded] = SimpleCaseFold(out[folded]);
        folded = i + 1;
      }
      open = WStringView::npos;
    }
  }
  for (; folded < out.size(); ++folded) out[folded] = SimpleCaseFold(out[folded]);
}

WString LiteralKey(WStringView text) {
  WString out;
  LiteralKeyInto(text, out);
  return out;
}

bool FoldedContains(WStringView text, WStringView foldedStretch) {
  if (foldedStretch.empty()) return true;
  if (foldedStretch.size() > text.size()) return false;
  for (size_t s = 0; s + foldedStretch.size() <= text.size(); ++s) {
    size_t k = 0;
    while (k < foldedStretch.size() && SimpleCaseFold(text[s + k]) == foldedStretch[k]) ++k;
    if (k == foldedStretch.size()) return true;
  }
  return false;
}

void AddCaseVariants(std::vector<WChar>& chars) {
  const size_t given = chars.size();
  for (size_t i = 0; i < given; ++i) {
    WChar variants[kMaxCaseVariants];
    const size_t n = CaseVariants(chars[i], variants);
    chars.insert(chars.end(), variants, variants + n);
  }
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
}

}  // namespace lumen::regex
