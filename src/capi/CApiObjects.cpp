#include "capi/CApiObjects.h"

#include <cstddef>
#include <string>

namespace {

void WriteToHost(void* context, lumen::LogStream stream, const char* text, size_t length,
                 bool endsLine) {
  const auto* log = static_cast<const lumen_host_log*>(context);
  const lumen_log_stream to =
      stream == lumen::LogStream::kStderr ? LUMEN_LOG_STDERR : LUMEN_LOG_STDOUT;
  if (!endsLine || !log->lineEnds) {
    log->fn(log->context, to, text, length);
    return;
  }
  // One call with the line end, so that a host writing each piece as it
  // comes writes each line in one piece.
  thread_local std::string line;
  line.assign(text, length);
  line.push_back('\n');
  log->fn(log->context, to, line.data(), line.size());
}

}  // namespace

lumen_engine::lumen_engine(std::shared_ptr<const lumen::NluEngine> built,
                           const lumen_host_log& hostLog)
    : engine(std::move(built)), log(hostLog), sink(lumen::capi::SinkFor(log)) {}

namespace lumen::capi {

LogSink SinkFor(const lumen_host_log& log) {
  LogSink sink;
  if (log.fn != nullptr) {
    sink.write = &WriteToHost;
    sink.context = const_cast<lumen_host_log*>(&log);
  }
  return sink;
}

lumen_host_log HostLogOf(const lumen_build_options* options) {
  lumen_host_log log;
  if (options != nullptr) {
    log.fn = options->log;
    log.context = options->log_context;
    log.lineEnds = options->log_line_ends != 0;
  }
  return log;
}

lumen_status Fail(lumen_error** error, lumen_status status, std::string_view message) noexcept {
  if (error == nullptr) return status;
  try {
    auto made = std::make_unique<lumen_error>();
    made->status = status;
    made->message = message;
    *error = made.release();
  } catch (...) {
    // No memory for the error: the status alone says what happened.
  }
  return status;
}

bool ValidText(const char* text, size_t length) {
  if (text == nullptr) return length == 0;
  return length <= static_cast<size_t>(PTRDIFF_MAX);
}

}  // namespace lumen::capi
