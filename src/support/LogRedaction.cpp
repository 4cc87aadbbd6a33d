#include "support/LogRedaction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <vector>

#include "support/ControlCharacters.h"

namespace lumen {

namespace {

constexpr std::string_view kMask = "***";

// Each finder below lists the byte ranges to mask; the ranges of all
// finders are merged and replaced at the end. Every finder walks the text
// once (a look-back never crosses a region another look-back covered), so
// a megabyte of hostile text costs a megabyte of steps.
struct Range {
  size_t begin;
  size_t end;
};

enum class Mode {
  kFreeText,  // URLs anywhere, in JSON or prose: quotes end parameter values
  kUrl,       // the whole text is one URL
};

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsAsciiAlnum(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && std::isalnum(u) != 0;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A quote or angle bracket that is not escaped by a backslash: the end of a
// JSON string or of a quoted URL in prose.
bool IsQuoteEnd(std::string_view text, size_t i) {
  const char c = text[i];
  if (c != '"' && c != '\'' && c != '<' && c != '>') return false;
  return i == 0 || text[i - 1] != '\\';
}

bool EndsParameterPart(std::string_view text, size_t i, Mode mode) {
  return IsSpace(text[i]) || (mode == Mode::kFreeText && IsQuoteEnd(text, i));
}

bool StartsParameter(char c) { return c == '?' || c == '&' || c == ';' || c == '#'; }

bool SeparatesAuthority(char c) { return c == '/' || c == '?' || c == '#'; }

// Whether the authority-like stretch starting at begin follows "scheme:"
// and one or more slashes: '/', '\' or both, as in "https:\/\/"; or two
// or more slashes that start a word (a scheme-relative URL,
// "//user:pw@host/c", which a reader resolves against its base).
bool FollowsSchemeAndSlashes(std::string_view text, size_t begin) {
  size_t k = begin;
  while (k > 0 && (text[k - 1] == '/' || text[k - 1] == '\\')) --k;
  if (k == begin) return false;
  if (k > 0 && text[k - 1] == ':') return true;
  size_t slashes = 0;
  for (size_t j = k; j < begin; ++j) slashes += text[j] == '/' ? 1 : 0;
  return slashes >= 2 && (k == 0 || !IsAsciiAlnum(text[k - 1]));
}

// User information: for each stretch between separators ('/', '?', '#',
// white space) that holds an '@', what stands before its last '@' when the
// stretch follows "scheme:" and slashes; for a stretch that starts a word,
// what follows its first ':' (libcurl reads "http:user:pw@host" as the user
// "http" with the password "user:pw", and "user:pw@host" as http); and in
// a URL an authority at its very start ("tok@host").
//
// An authority after "scheme:" and slashes may hold white space in its
// user information ("https://user:pa ss@host"): when its stretch ends at
// white space, the stretch goes on to the next separator (or, in free
// text, quote), and what stands before the last '@' there is masked.
void FindUserInformation(std::string_view text, Mode mode, std::vector<Range>& ranges) {
  size_t aheadEnd = 0;
  size_t aheadLastAt = std::string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    const size_t begin = i;
    size_t firstColon = std::string_view::npos;
    size_t lastAt = std::string_view::npos;
    while (i < text.size() && !IsSpace(text[i]) && !SeparatesAuthority(text[i])) {
      if (text[i] == ':' && firstColon == std::string_view::npos) firstColon = i;
      if (text[i] == '@') lastAt = i;
      ++i;
    }
    const bool authority =
        FollowsSchemeAndSlashes(text, begin) || (mode == Mode::kUrl && begin == 0);
    if (authority && lastAt == std::string_view::npos && i < text.size() && IsSpace(text[i])) {
      // Where this look ahead ends does not depend on where it starts, so
      // one that starts inside the last one's stretch reuses it: every
      // byte is looked at once.
      if (i >= aheadEnd) {
        aheadLastAt = std::string_view::npos;
        aheadEnd = i;
        while (aheadEnd < text.size() && !SeparatesAuthority(text[aheadEnd]) &&
               !(mode == Mode::kFreeText && IsQuoteEnd(text, aheadEnd))) {
          if (text[aheadEnd] == '@') aheadLastAt = aheadEnd;
          ++aheadEnd;
        }
      }
      if (aheadLastAt != std::string_view::npos && aheadLastAt >= i) {
        lastAt = aheadLastAt;
        i = aheadEnd;
      }
    }
    if (lastAt != std::string_view::npos) {
      const bool startsWord = begin == 0 || IsSpace(text[begin - 1]);
      if (authority) {
        ranges.push_back({begin, lastAt});
      } else if (startsWord && firstColon < lastAt) {
        ranges.push_back({firstColon + 1, lastAt});
      }
    }
    ++i;  // past the separator
  }
}

// The value of every "name=value" after '?', '&', ';' or '#' whose name is
// a secret. A value runs to '&', '#', white space or (in free text) a
// quote; not to ';' or '?', which may be part of it.
void FindSecretParameters(std::string_view text, Mode mode, std::vector<Range>& ranges) {
  size_t i = 0;
  while (i < text.size()) {
    if (!StartsParameter(text[i++])) continue;
    // Names end at the next parameter start, so no byte is read by two
    // name scans.
    const size_t nameBegin = i;
    size_t nameEnd = i;
    while (nameEnd < text.size() && text[nameEnd] != '=' && !StartsParameter(text[nameEnd]) &&
           !EndsParameterPart(text, nameEnd, mode)) {
      ++nameEnd;
    }
    if (nameEnd >= text.size() || text[nameEnd] != '=') continue;
    if (!IsSecretName(text.substr(nameBegin, nameEnd - nameBegin))) continue;
    const size_t valueBegin = nameEnd + 1;
    size_t valueEnd = valueBegin;
    while (valueEnd < text.size() && text[valueEnd] != '&' && text[valueEnd] != '#' &&
           !EndsParameterPart(text, valueEnd, mode)) {
      ++valueEnd;
    }
    if (valueEnd > valueBegin) ranges.push_back({valueBegin, valueEnd});
    i = valueEnd;
  }
}

// The end of the JSON string whose opening quote is at open: the index of
// its closing quote, or the end of the text.
size_t JsonStringEnd(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return std::min(i, text.size());
}

// The string value of every JSON member whose name is a secret, such as
// "token": "..." in a gray value.
void FindSecretMembers(std::string_view text, std::vector<Range>& ranges) {
  size_t open = text.find('"');
  while (open != std::string_view::npos) {
    const size_t close = JsonStringEnd(text, open);
    if (close >= text.size()) return;
    size_t next = close + 1;
    size_t k = next;
    while (k < text.size() && IsSpace(text[k])) ++k;
    if (k < text.size() && text[k] == ':') {
      ++k;
      while (k < text.size() && IsSpace(text[k])) ++k;
      if (k < text.size() && text[k] == '"' &&
          IsSecretName(text.substr(open + 1, close - open - 1))) {
        const size_t valueEnd = JsonStringEnd(text, k);
        if (valueEnd > k + 1) ranges.push_back({k + 1, valueEnd});
        next = valueEnd + 1;
      }
    }
    open = next < text.size() ? text.find('"', next) : std::string_view::npos;
  }
}

std::string ApplyMasks(std::string_view text, std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (const Range& r : ranges) {
    if (r.end <= pos) continue;  // inside a range already masked
    if (r.begin >= pos) {
      out.append(text.substr(pos, r.begin - pos));
      out.append(kMask);
    }
    pos = r.end;
  }
  out.append(text.substr(pos));
  return out;
}

std::string Redact(std::string_view text, Mode mode) {
  std::vector<Range> ranges;
  FindUserInformation(text, mode, ranges);
  FindSecretParameters(text, mode, ranges);
  if (mode == Mode::kFreeText) FindSecretMembers(text, ranges);
  if (ranges.empty()) return std::string(text);
  return ApplyMasks(text, std::move(ranges));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = Lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// name with "%XX" and ASCII "\uXXXX" escapes resolved; other bytes kept.
std::string DecodeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
        HexValue(name[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2])));
      i += 2;
      continue;
    }
    if (name[i] == '\\' && i + 5 < name.size() && name[i + 1] == 'u') {
      int value = 0;
      bool hex = true;
      for (size_t k = i + 2; k < i + 6; ++k) {
        const int h = HexValue(name[k]);
        hex = hex && h >= 0;
        value = value * 16 + std::max(h, 0);
      }
      if (hex && value < 0x80) {
        out.push_back(static_cast<char>(value));
        i += 5;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

bool IsSecretPart(std::string_view part) {
  static constexpr std::array<std::string_view, 17> kWords = {
      "token", "secret", "signature", "sig",  "credential", "password", "passwd", "pwd", "pass",
      "pw",    "key",    "apikey",    "auth", "session",    "ticket",   "cookie", "code"};
  // Names that are commonly written as one word.
  static constexpr std::array<std::string_view, 16> kCompounds = {
      "accesstoken", "refreshtoken", "idtoken",       "authtoken",    "apitoken",  "sessionid",
      "sessid",      "jsessionid",   "phpsessid",     "clientsecret", "secretkey", "accesskey",
      "privatekey",  "passphrase",   "authorization", "bearer"};
  std::string_view stem = part;
  for (const std::string_view word : kWords) {
    if (stem == word) return true;
    if (stem.size() == word.size() + 1 && stem.back() == 's' && stem.starts_with(word)) return true;
  }
  return std::find(kCompounds.begin(), kCompounds.end(), stem) != kCompounds.end();
}

// Words that make a name secret wherever they stand in it, parts or not
// ("usertoken", "apisecret", "authkey", "jwt"). None is inside "design",
// "monkey" or another everyday name.
bool HoldsSecretWord(std::string_view lowerName) {
  static constexpr std::array<std::string_view, 10> kWords = {
      "token", "secret", "passw", "credential", "signature",
      "hmac",  "jwt",    "auth",  "session",    "apikey"};
  for (const std::string_view word : kWords) {
    if (lowerName.find(word) != std::string_view::npos) return true;
  }
  return false;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a new part starts at i inside a run of letters and digits.
bool StartsPart(std::string_view name, size_t i) {
  const char prev = name[i - 1];
  const char c = name[i];
  if (IsDigit(prev) != IsDigit(c)) return true;
  if (IsLowerLetter(prev) && IsUpper(c)) return true;
  // "AWSAccess": the part "Access" starts at its capital.
  return IsUpper(prev) && IsUpper(c) && i + 1 < name.size() && IsLowerLetter(name[i + 1]);
}

}  // namespace

bool IsSecretName(std::string_view rawName) {
  const std::string name = DecodeName(rawName);
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  if (HoldsSecretWord(lower)) return true;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    const bool inWord = i < name.size() && IsAsciiAlnum(name[i]);
    if (inWord && !part.empty() && !StartsPart(name, i)) {
      part.push_back(Lower(name[i]));
      continue;
    }
    if (!part.empty() && IsSecretPart(part)) return true;
    part.clear();
    if (inWord) part.push_back(Lower(name[i]));
  }
  return false;
}

std::string RedactSecrets(std::string_view text) { return Redact(text, Mode::kFreeText); }

std::string RedactUrl(std::string_view url) { return Redact(url, Mode::kUrl); }

std::string LoggableText(std::string_view text) {
  return EscapeControlCharacters(RedactSecrets(text));
}

std::string LoggableUrl(std::string_view url) { return EscapeControlCharacters(RedactUrl(url)); }

}  // namespace lumen
