#include "values/ValueText.h"

#include "common/UnicodeProperties.h"

namespace lumen {

namespace {

bool IsAsciiLetter(WChar c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

bool IsAsciiDigit(WChar c) { return c >= U'0' && c <= U'9'; }

WString NormalizeValueText(WStringView text) {
  WString out;
  out.reserve(text.size());
  for (WChar c : text) {
    if (c >= U'\uFF01' && c <= U'\uFF5E') c -= 0xFEE0;
    if (c == U'\u2212') c = U'-';
    if (IsWhiteSpace(c)) c = U' ';
    out.push_back(SimpleCaseFold(c));
  }
  const size_t first = out.find_first_not_of(U' ');
  if (first == WString::npos) return WString();
  const size_t last = out.find_last_not_of(U' ');
  return out.substr(first, last - first + 1);
}

std::optional<ValueTokens> EnglishTokens(WStringView text) {
  ValueTokens tokens;
  size_t i = 0;
  const auto digitAt = [&](size_t at) { return at < text.size() && IsAsciiDigit(text[at]); };
  while (i < text.size()) {
    const WChar c = text[i];
    if (c >= 0x80) return std::nullopt;
    if (c == U' ') {
      ++i;
      continue;
    }
    ValueToken token;
    const size_t start = i;
    if (IsAsciiLetter(c)) {
      token.kind = ValueToken::Kind::kWord;
      while (i < text.size() && IsAsciiLetter(text[i])) ++i;
    } else if (IsAsciiDigit(c) || (c == U'.' && digitAt(i + 1))) {
      token.kind = ValueToken::Kind::kNumber;
      ++i;
      while (digitAt(i) ||
             (i < text.size() && (text[i] == U',' || text[i] == U'.') && digitAt(i + 1))) {
        ++i;
      }
    } else {
      token.kind = ValueToken::Kind::kSymbol;
      ++i;
    }
    for (size_t k = start; k < i; ++k) token.text.push_back(static_cast<char>(text[k]));
    tokens.push_back(std::move(token));
  }
  // "twenty-five", "one-hundred": a hyphen between words only joins them.
  ValueTokens joined;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const bool between = k > 0 && k + 1 < tokens.size() &&
                         tokens[k - 1].kind == ValueToken::Kind::kWord &&
                         tokens[k + 1].kind == ValueToken::Kind::kWord;
    if (tokens[k].IsSymbol('-') && between) continue;
    joined.push_back(std::move(tokens[k]));
  }
  return joined;
}

}  // namespace lumen
