#include "regex/ClassicLocale.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace lumen::regex {

namespace {

struct NamedClass {
  std::u32string_view name;
  size_t count;
  std::array<CodeRange, 4> ranges;
};

// The classic locale's ctype tables. Every class is ASCII only; checked
// against std::wregex for every code point up to 0x10FFFF.
constexpr std::array<NamedClass, 15> kClasses = {{
    {U"d", 1, {{{U'0', U'9'}}}},
    {U"w", 4, {{{U'0', U'9'}, {U'A', U'Z'}, {U'_', U'_'}, {U'a', U'z'}}}},
    {U"s", 2, {{{0x09, 0x0D}, {U' ', U' '}}}},
    {U"alnum", 3, {{{U'0', U'9'}, {U'A', U'Z'}, {U'a', U'z'}}}},
    {U"alpha", 2, {{{U'A', U'Z'}, {U'a', U'z'}}}},
    {U"blank", 2, {{{0x09, 0x09}, {U' ', U' '}}}},
    {U"cntrl", 2, {{{0x00, 0x1F}, {0x7F, 0x7F}}}},
    {U"digit", 1, {{{U'0', U'9'}}}},
    {U"graph", 1, {{{0x21, 0x7E}}}},
    {U"lower", 1, {{{U'a', U'z'}}}},
    {U"print", 1, {{{0x20, 0x7E}}}},
    {U"punct", 4, {{{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}}},
    {U"space", 2, {{{0x09, 0x0D}, {U' ', U' '}}}},
    {U"upper", 1, {{{U'A', U'Z'}}}},
    {U"xdigit", 3, {{{U'0', U'9'}, {U'A', U'F'}, {U'a', U'f'}}}},
}};

// Names of the characters 0x00-0x7F as a collating element ([.name.]), from
// the POSIX portable character set. A letter is named by itself; other
// single characters have no name of their own ([.0.] and [.-.] are
// errors). Names are case-sensitive and only these spellings are known:
// the table's aliases (hyphen-minus, full-stop, solidus, low-line, ...) are
// rejected by std::wregex on this platform.
// clang-format off
constexpr std::array<std::u32string_view, 128> kCharacterNames = {
    U"NUL", U"SOH", U"STX", U"ETX", U"EOT", U"ENQ", U"ACK", U"alert",
    U"backspace", U"tab", U"newline", U"vertical-tab", U"form-feed", U"carriage-return", U"SO",
    U"SI", U"DLE", U"DC1", U"DC2", U"DC3", U"DC4", U"NAK", U"SYN", U"ETB", U"CAN", U"EM",
    U"SUB", U"ESC", U"IS4", U"IS3", U"IS2", U"IS1", U"space", U"exclamation-mark",
    U"quotation-mark", U"number-sign", U"dollar-sign", U"percent-sign", U"ampersand",
    U"apostrophe", U"left-parenthesis", U"right-parenthesis", U"asterisk", U"plus-sign",
    U"comma", U"hyphen", U"period", U"slash", U"zero", U"one", U"two", U"three", U"four",
    U"five", U"six", U"seven", U"eight", U"nine", U"colon", U"semicolon", U"less-than-sign",
    U"equals-sign", U"greater-than-sign", U"question-mark", U"commercial-at", U"A", U"B", U"C",
    U"D", U"E", U"F", U"G", U"H", U"I", U"J", U"K", U"L", U"M", U"N", U"O", U"P", U"Q", U"R",
    U"S", U"T", U"U", U"V", U"W", U"X", U"Y", U"Z", U"left-square-bracket", U"backslash",
    U"right-square-bracket", U"circumflex", U"underscore", U"grave-accent", U"a", U"b", U"c",
    U"d", U"e", U"f", U"g", U"h", U"i", U"j", U"k", U"l", U"m", U"n", U"o", U"p", U"q", U"r",
    U"s", U"t", U"u", U"v", U"w", U"x", U"y", U"z", U"left-curly-bracket", U"vertical-line",
    U"right-curly-bracket", U"tilde", U"DEL"};
// clang-format on

WChar AsciiLower(WChar c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

bool EqualsIgnoringAsciiCase(WStringView a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != b[i]) return false;
  }
  return true;
}

void AppendHex(WChar c, WString* out) {
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c));
  out->append(buffer, buffer + n);
}

}  // namespace

bool LookupClassRanges(WStringView name, RangeList* out) {
  for (const NamedClass& entry : kClasses) {
    if (EqualsIgnoringAsciiCase(name, entry.name)) {
      out->insert(out->end(), entry.ranges.begin(), entry.ranges.begin() + entry.count);
      return true;
    }
  }
  return false;
}

bool LookupCollatingElement(WStringView name, WChar* out) {
  for (size_t c = 0; c < kCharacterNames.size(); ++c) {
    if (name == kCharacterNames[c]) {
      *out = static_cast<WChar>(c);
      return true;
    }
  }
  return false;
}

RangeList EquivalenceClass(WChar c) {
  if (c >= U'a' && c <= U'z') return {{c - (U'a' - U'A'), c - (U'a' - U'A')}, {c, c}};
  if (c >= U'A' && c <= U'Z') return {{c, c}, {c + (U'a' - U'A'), c + (U'a' - U'A')}};
  return {{c, c}};
}

RangeList NormalizeRanges(RangeList ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
  RangeList merged;
  for (const CodeRange& r : ranges) {
    if (r.first > r.last) continue;
    // A range that already ends at the highest unit absorbs all the rest
    // (and "last + 1" would wrap).
    if (!merged.empty() &&
        (merged.back().last == 0xFFFFFFFF || r.first <= merged.back().last + 1)) {
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

RangeList ComplementRanges(const RangeList& ranges) {
  RangeList complement;
  WChar next = 0;
  bool done = false;
  for (const CodeRange& r : NormalizeRanges(ranges)) {
    if (r.first > kMaxCodePoint) break;
    if (r.first > next) complement.push_back({next, r.first - 1});
    if (r.last >= kMaxCodePoint) {
      done = true;
      break;
    }
    next = r.last + 1;
  }
  if (!done) complement.push_back({next, kMaxCodePoint});
  return complement;
}

WString EmitRanges(const RangeList& ranges) {
  const RangeList merged = NormalizeRanges(ranges);
  if (merged.empty()) return U"(?!)";
  WString out = U"[";
  for (const CodeRange& r : merged) {
    AppendHex(r.first, &out);
    if (r.last != r.first) {
      out += U'-';
      AppendHex(r.last, &out);
    }
  }
  out += U']';
  return out;
}

}  // namespace lumen::regex
