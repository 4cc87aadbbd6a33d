#include "common/Log.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace lumen {

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// The C++ streams stay synchronised with stdio (the default), so lines from
// the two forms keep their order on standard output.
void LogLine(std::string_view text) { std::cout << text << std::endl; }

void LogErrorLine(std::string_view text) { std::cerr << text << '\n'; }

}  // namespace lumen
