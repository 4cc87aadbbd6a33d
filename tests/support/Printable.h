// A readable form of a pattern, rule or subject for failure messages:
// printable ASCII as it is, everything else as \u{HEX}.
#ifndef LUMEN_TESTS_SUPPORT_PRINTABLE_H_
#define LUMEN_TESTS_SUPPORT_PRINTABLE_H_

#include <cstdio>
#include <string>

#include "common/WideString.h"

namespace lumen::testing {

inline std::string Printable(WStringView text) {
  std::string out;
  for (WChar c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SUPPORT_PRINTABLE_H_
