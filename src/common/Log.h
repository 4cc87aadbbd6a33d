// The engine's three forms of log output, all on the process's standard
// streams, with no prefix, time stamp or level:
//  - LogPrintf: printf-style to standard output, no line end added (the
//    configuration and host-service messages run together on one line);
//  - LogLine: standard output, line end and flush (progress and answers);
//  - LogErrorLine: standard error, line end (stage failures).
// Text from outside (paths, URLs, configuration values) only ever fills a
// "%s" of LogPrintf, never the format itself.
//
// A thread may route all three to a sink instead (ScopedLogSink, for the
// duration of one call into an engine): the text then goes to the sink's
// callback, or nowhere when it has none, and nothing is printed. Without a
// sink (the four exports set none) the streams are written as above.
#ifndef LUMEN_COMMON_LOG_H_
#define LUMEN_COMMON_LOG_H_

#include <cstddef>
#include <string_view>

namespace lumen {

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(std::string_view text);
void LogErrorLine(std::string_view text);

// The stream a piece of log text would have gone to.
enum class LogStream { kStdout = 1, kStderr = 2 };

// Receives the text of the log functions while a ScopedLogSink is in force
// on the calling thread. A LogPrintf call gives its formatted text as it
// is (endsLine false); a LogLine or LogErrorLine call gives one call per
// line of its text, each without its line end and with endsLine true (an
// answer's "result :" and "slotkey:" lines are separate calls). text is
// valid only during the call.
struct LogSink {
  void (*write)(void* context, LogStream stream, const char* text, size_t length,
                bool endsLine) = nullptr;
  void* context = nullptr;  // null write: everything is dropped
};

// Routes this thread's log text to sink while in scope; scopes nest (the
// inner one wins, the outer one is back after it). sink must outlive the
// scope.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(const LogSink& sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  const LogSink* previous_;
};

}  // namespace lumen

#endif  // LUMEN_COMMON_LOG_H_
