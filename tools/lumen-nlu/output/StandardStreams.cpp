#include "output/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>

#include "cli/ToolError.h"
#include "support/ControlCharacters.h"

namespace lumen::cli {

namespace {

// Before RedirectEngineLog the results simply go to standard output and
// the messages to std::cerr.
FILE* g_results = nullptr;
bool g_resultsAreTerminal = false;
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> g_messagesBuffer;
std::unique_ptr<std::ostream> g_messages;
int g_messagesFd = STDERR_FILENO;

FILE* Results() { return g_results != nullptr ? g_results : stdout; }

[[noreturn]] void Fail(const std::string& what) {
  throw ToolError(what + ": " + std::strerror(errno));
}

int OpenLogTarget(EngineLogTarget target, const std::string& file) {
  switch (target) {
    case EngineLogTarget::kStandardError: return ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    case EngineLogTarget::kDiscard: return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    case EngineLogTarget::kFile:
      // The log may hold configuration text and download addresses: keep
      // it private to the user.
      return ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  return -1;
}

}  // namespace

void RedirectEngineLog(EngineLogTarget target, const std::string& file) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);

  const int results = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (results < 0) Fail("cannot duplicate the standard output");
  g_resultsAreTerminal = ::isatty(results) == 1;
  g_results = ::fdopen(results, "w");
  if (g_results == nullptr) Fail("cannot open the results stream");

  const int messages = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (messages < 0) Fail("cannot duplicate the standard error stream");
  g_messagesFd = messages;
  g_messagesBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(messages, std::ios::out,
                                                                      static_cast<size_t>(1));
  g_messages = std::make_unique<std::ostream>(g_messagesBuffer.get());
  g_messages->setf(std::ios::unitbuf);

  const int log = OpenLogTarget(target, file);
  if (log < 0) {
    Fail(target == EngineLogTarget::kFile ? "cannot open the engine log " + file
                                          : "cannot open the engine log");
  }
  if (::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) {
    Fail("cannot redirect the engine log");
  }
  ::close(log);

  // The engine's printf-style messages carry no line end; line buffering
  // on a terminal keeps them in step with the tool's own messages, full
  // buffering keeps a log file or /dev/null cheap.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  std::setvbuf(stdout, nullptr, terminal ? _IOLBF : _IOFBF, terminal ? 0 : BUFSIZ);
}

void WriteResult(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), Results());
}

void FlushResults() {
  FILE* results = Results();
  if (std::fflush(results) != 0 || std::ferror(results) != 0) {
    Fail("cannot write the results");
  }
}

bool ResultsAreTerminal() { return g_results != nullptr ? g_resultsAreTerminal : ::isatty(1) == 1; }

std::ostream& Messages() { return g_messages ? *g_messages : std::cerr; }

void Message(std::string_view text) {
  // Messages carry outside text (file names, SQLite's and libcurl's error
  // texts, values from the command line): escaped, none of it can end the
  // line and forge one of its own, or drive the terminal.
  std::string line = "lumen-nlu: ";
  line += EscapeControlCharacters(text);
  line += '\n';
  // One write per line, so that lines from several threads never mix.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(g_messagesFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool MessagesAreTerminal() { return ::isatty(g_messagesFd) == 1; }

}  // namespace lumen::cli
