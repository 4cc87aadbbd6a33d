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

// The sink of this thread's log text, null for the standard streams.
thread_local const LogSink* tSink = nullptr;

// Hands text to the sink: whole (LogPrintf) or one call per line.
void ToSink(const LogSink& sink, LogStream stream, std::string_view text, bool perLine) {
  if (sink.write == nullptr) return;
  if (!perLine) {
    sink.write(sink.context, stream, text.data(), text.size(), false);
    return;
  }
  for (;;) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    sink.write(sink.context, stream, line.data(), line.size(), true);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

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

ScopedLogSink::ScopedLogSink(const LogSink& sink) : previous_(tSink) { tSink = &sink; }

ScopedLogSink::~ScopedLogSink() { tSink = previous_; }

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (tSink == nullptr) {
    std::vprintf(format, args);
    va_end(args);
    return;
  }
  if (tSink->write == nullptr) {
    va_end(args);
    return;
  }
  // Formatted into a buffer first: once on the stack, again on the heap
  // when the text is longer.
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    ToSink(*tSink, LogStream::kStdout, std::string_view(small, static_cast<size_t>(n)), false);
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.pop_back();
  ToSink(*tSink, LogStream::kStdout, text, false);
}

// The C++ streams stay synchronised with stdio (the default), so lines from
// the two forms keep their order on standard output. A line goes out in one
// system call after whatever stdio holds: the same bytes in the same order
// as a stream insertion, a line end and a flush, which take the stdio lock
// three times and write up to twice.
void LogLine(std::string_view text) {
  if (tSink != nullptr) {
    ToSink(*tSink, LogStream::kStdout, text, true);
    return;
  }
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

void LogErrorLine(std::string_view text) {
  if (tSink != nullptr) {
    ToSink(*tSink, LogStream::kStderr, text, true);
    return;
  }
  std::cerr << text << '\n';
}

}  // namespace lumen
