#include "tagger/VariableExpansion.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "common/Utf8.h"

namespace lumen {

// The expansion is defined as a loop: find the leftmost reference of the
// whole text, replace it, search the whole text again. Rescanning from the
// start after every replacement makes n references cost n x (text length);
// this file gets the same texts in one pass.
//
// The text is held in two parts: `out`, a prefix in which no reference of
// the current text starts, and `rest`, the remainder still to scan, stored
// last character first so that taking its next character and putting
// replacement text in front of it are both cheap. Scanning looks at the
// front of rest:
//  - a character that does not begin "${" moves to out;
//  - "${" followed, before any line terminator, by no "}" at all: no
//    reference starts here, nor at any later "${" (its run is part of this
//    one), so the rest is moved to out and the expansion is done;
//  - "${" whose run meets a line terminator first: no reference starts at
//    this "$" nor at any "${" inside the run (their runs meet the same
//    terminator first), so everything up to and including the terminator
//    moves to out;
//  - "${name}": since no reference starts in out, this is the leftmost
//    reference of the text, the one the loop replaces.
//
// After replacing the reference at position b by a value V the text is
// out + V + S. Where can the leftmost reference of this new text start?
// Take a "${" at i with i + 1 < b, wholly inside out. In the text before
// the replacement its run went on from i + 2 into "${name}" (no "}" and no
// terminator before that closing brace), so unless a "}" or a terminator
// stood in out between i + 2 and b, there was a reference at i, left of b:
// impossible. A "}" there would also have made a reference at i. So a
// terminator stands there, it is still in place, and no reference starts at
// i. Only i = b - 1 is new: a "$" ending out followed by a "{" that begins
// V (or S when V is empty). So that one "$" goes back to rest, and the scan
// goes on from it. The prefix in out is never scanned again.
//
// Each character enters rest once, from the text or from a value (the
// budget counts both), plus at most one "$" per replacement; each leaves
// it once, to out or as part of a replaced reference, and a run scanned
// for its closing brace is then moved or removed as a whole. Every
// replacement removes at least three characters, so there are fewer
// replacements than characters entered. The work is therefore linear in
// the characters written, plus the table lookups of the names.

namespace {

bool IsLineTerminator(WChar c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

Expansion Refused(Expansion::Failure failure, WString unknownName = WString()) {
  Expansion e;
  e.failure = failure;
  e.unknownName = std::move(unknownName);
  return e;
}

}  // namespace

Expansion ExpandVariables(WString text, const VariableTable& variables, size_t& budget) {
  if (text.size() > budget) return Refused(Expansion::Failure::kOverCap);
  budget -= text.size();

  WString out;
  out.reserve(text.size());
  WString rest(text.rbegin(), text.rend());
  text = WString();

  while (!rest.empty()) {
    const size_t r = rest.size();
    // rest[r - 1] is the next character of the text, rest[r - 2] the one
    // after it, and so on.
    if (rest[r - 1] != U'$' || r < 2 || rest[r - 2] != U'{') {
      out.push_back(rest[r - 1]);
      rest.pop_back();
      continue;
    }
    // The run after "${" is rest[r - 3], rest[r - 4], ... down to rest[j];
    // j == 0 means it reaches the end of the text.
    size_t j = r - 2;
    while (j > 0 && rest[j - 1] != U'}' && !IsLineTerminator(rest[j - 1])) --j;
    if (j == 0) break;
    if (rest[j - 1] != U'}') {
      // A terminator ends the run: "$" to terminator move to out.
      out.append(rest.rbegin(), rest.rbegin() + static_cast<ptrdiff_t>(r - j + 1));
      rest.resize(j - 1);
      continue;
    }
    const WStringView reversedName(rest.data() + j, r - 2 - j);
    WString name(reversedName.rbegin(), reversedName.rend());
    const auto it = variables.find(WideToUtf8(name));
    if (it == variables.end())
      return Refused(Expansion::Failure::kUnknownVariable, std::move(name));
    const WString& value = it->second;
    if (value.size() > budget) return Refused(Expansion::Failure::kOverCap);
    budget -= value.size();
    rest.resize(j - 1);  // drops "${name}"
    rest.append(value.rbegin(), value.rend());
    if (!out.empty() && out.back() == U'$') {
      rest.push_back(U'$');
      out.pop_back();
    }
  }
  out.append(rest.rbegin(), rest.rend());

  Expansion done;
  done.text = std::move(out);
  return done;
}

WString ExpandVariables(WString text, const VariableTable& variables) {
  size_t budget = kMaxExpandedText;
  return ExpandVariables(std::move(text), variables, budget).text;
}

std::string PatternForLog(WStringView pattern) {
  // A character takes at least one byte, so this prefix holds every
  // character that can fit.
  std::string head = WideToUtf8(pattern.substr(0, kMaxLoggedPatternBytes));
  if (head.size() <= kMaxLoggedPatternBytes && pattern.size() <= kMaxLoggedPatternBytes) {
    return head;
  }
  size_t cut = std::min(head.size(), kMaxLoggedPatternBytes);
  // Back to the start of a character (continuation bytes are 10xxxxxx).
  while (cut < head.size() && cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  head.resize(cut);
  size_t kept = 0;
  for (const char c : head) kept += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const size_t left = pattern.size() - kept;
  return head + "... [" + std::to_string(left) + (left == 1 ? " character" : " characters") +
         " left out]";
}

}  // namespace lumen
