#include "tagger/VariableExpansion.h"

#include "common/Utf8.h"

namespace lumen {

namespace {

bool IsLineTerminator(WChar c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

struct Reference {
  size_t begin;      // the dollar sign
  size_t nameBegin;  // just after the opening brace
  size_t nameEnd;    // the closing brace
};

// The leftmost match of \$\{(.*?)\}, written out: at each dollar sign
// followed by a brace, the first closing brace before any line terminator
// ends the reference; a line terminator first means no reference starts at
// that dollar sign, nor at any other before that terminator, so the scan
// goes on after it and stays linear.
bool FindReference(const WString& text, Reference* ref) {
  const size_t n = text.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    if (text[i] != U'$' || text[i + 1] != U'{') continue;
    size_t j = i + 2;
    while (j < n && text[j] != U'}' && !IsLineTerminator(text[j])) ++j;
    if (j == n) return false;
    if (text[j] == U'}') {
      *ref = Reference{i, i + 2, j};
      return true;
    }
    i = j;  // a line terminator: resume after it
  }
  return false;
}

}  // namespace

WString ExpandVariables(WString text, const VariableTable& variables) {
  Reference ref;
  while (FindReference(text, &ref)) {
    const std::string name =
        WideToUtf8(WStringView(text).substr(ref.nameBegin, ref.nameEnd - ref.nameBegin));
    auto it = variables.find(name);
    if (it == variables.end()) return WString();
    const size_t matched = ref.nameEnd + 1 - ref.begin;
    if (text.size() - matched + it->second.size() > kMaxExpandedLength) return WString();
    text.replace(ref.begin, matched, it->second);
  }
  return text;
}

}  // namespace lumen
