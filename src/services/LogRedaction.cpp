#include "services/LogRedaction.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lumen {

namespace {

constexpr std::string_view kMask = "***";

// Characters that end a URL part inside surrounding text, such as the
// closing quote of a JSON string.
bool EndsUrlPart(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'' ||
         c == '<' || c == '>';
}

bool EndsAuthority(char c) { return EndsUrlPart(c) || c == '/' || c == '?' || c == '#'; }

bool EndsParameterValue(char c) { return EndsUrlPart(c) || c == '&' || c == '#'; }

bool NameSuggestsSecret(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kHints = {
      "token", "sig", "key", "passw", "pwd", "secret", "auth", "credential", "session",
      "ticket", "cookie"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(kHints.begin(), kHints.end(), [&](std::string_view hint) {
    return lower.find(hint) != std::string::npos;
  });
}

// Replaces "user:password@" after each "://" with "***@".
std::string MaskUserInfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    const size_t start = scheme + 3;
    size_t end = start;
    while (end < text.size() && !EndsAuthority(text[end])) ++end;
    const size_t at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(pos, start - pos));
    if (at != std::string_view::npos) {
      out.append(kMask);
      out.append(text.substr(start + at, end - start - at));
    } else {
      out.append(text.substr(start, end - start));
    }
    pos = end;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

// Replaces the value of each "?name=value" or "&name=value" whose name
// suggests a secret.
std::string MaskSecretParameters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    out.push_back(c);
    ++pos;
    if (c != '?' && c != '&') continue;
    size_t nameEnd = pos;
    while (nameEnd < text.size() && text[nameEnd] != '=' && !EndsParameterValue(text[nameEnd]) &&
           text[nameEnd] != '?') {
      ++nameEnd;
    }
    if (nameEnd >= text.size() || text[nameEnd] != '=') continue;
    const std::string_view name = text.substr(pos, nameEnd - pos);
    size_t valueEnd = nameEnd + 1;
    while (valueEnd < text.size() && !EndsParameterValue(text[valueEnd])) ++valueEnd;
    if (valueEnd == nameEnd + 1 || !NameSuggestsSecret(name)) continue;
    out.append(text.substr(pos, nameEnd + 1 - pos));
    out.append(kMask);
    pos = valueEnd;
  }
  return out;
}

}  // namespace

std::string RedactSecrets(std::string_view text) {
  return MaskSecretParameters(MaskUserInfo(text));
}

}  // namespace lumen
