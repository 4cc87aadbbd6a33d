#include "common/Log.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>
#include <string>

namespace lumen {

namespace {

// True when std::cout writes straight through to stdout, as it does until
// a host replaces its buffer or turns synchronisation with stdio off: only
// then may a line bypass the stream and still land where std::cout would
// put it.
bool CoutIsStdout() {
  auto* buffer = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(std::cout.rdbuf());
  return buffer != nullptr && buffer->file() == stdout && std::cout.good();
}

// All of text on the file descriptor, however the kernel splits it.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // as a failed stream write: the line is lost, nothing else
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// The C++ streams stay synchronised with stdio (the default), so lines from
// the two forms keep their order on standard output. A line goes out in one
// system call after whatever stdio holds: the same bytes in the same order
// as a stream insertion, a line end and a flush, which take the stdio lock
// three times and write up to twice.
void LogLine(std::string_view text) {
  if (!CoutIsStdout()) {
    std::cout << text << std::endl;
    return;
  }
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  // Only when stdio holds text: flushing takes stdout's lock, which every
  // answering thread would otherwise queue for.
  if (__fpending(stdout) != 0) std::fflush(stdout);
  WriteAll(::fileno(stdout), line.data(), line.size());
}

void LogErrorLine(std::string_view text) { std::cerr << text << '\n'; }

}  // namespace lumen
