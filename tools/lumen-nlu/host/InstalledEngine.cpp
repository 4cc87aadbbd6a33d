#include "host/InstalledEngine.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/ToolError.h"

namespace lumen::cli {

namespace {

// The engine's log pieces (each line with its line end) written as the
// exports write them without a host's callback: lines to standard output
// in one system call after whatever stdio holds, the other messages into
// stdio's buffer, standard error's lines through std::cerr.
void WriteEngineLog(void*, lumen_log_stream stream, const char* text, size_t length) {
  if (stream == LUMEN_LOG_STDERR) {
    std::cerr.write(text, static_cast<std::streamsize>(length));
    return;
  }
  if (length == 0 || text[length - 1] != '\n') {
    std::fwrite(text, 1, length, stdout);
    return;
  }
  // Only when stdio holds text: flushing takes stdout's lock, which every
  // answering thread (parse --jobs, serve) would otherwise queue for.
  if (__fpending(stdout) != 0) std::fflush(stdout);
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // as the exports: the line is lost, nothing else
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

lumen::nlu::BuildOptions LogOptions(bool engineLogDropped) {
  lumen::nlu::BuildOptions options{};
  options.log = engineLogDropped ? nullptr : &WriteEngineLog;
  options.log_line_ends = 1;
  return options;
}

lumen::nlu::Engine TakeInstalled(bool engineLogDropped) {
  const lumen::nlu::BuildOptions options = LogOptions(engineLogDropped);
  try {
    return lumen::nlu::Engine::Installed(options);
  } catch (const lumen::nlu::Error&) {
    return lumen::nlu::Engine();  // the library holds an engine of its own
  }
}

NluResult ToNluResult(lumen::nlu::Result&& r, SlotCanonicals& canonical, SlotEditCounts& edits) {
  NluResult out;
  out.intent = std::move(r.intent);
  out.version = r.version;
  out.query = std::move(r.query);
  out.slots.reserve(r.slots.size());
  canonical.reserve(r.slots.size());
  for (lumen::nlu::Slot& s : r.slots) {
    out.slots.push_back(NluSlot{std::move(s.key), std::move(s.value), s.start, s.length});
    canonical.push_back(std::move(s.canonical));
    edits.push_back(s.edits);
  }
  return out;
}

}  // namespace

InstalledEngine::InstalledEngine(const EngineLibrary& library, bool engineLogDropped)
    : library_(library), engine_(TakeInstalled(engineLogDropped)) {}

EngineAnswer InstalledEngine::Ask(const std::string& query) const { return Ask(query, nullptr); }

EngineAnswer InstalledEngine::Ask(const std::string& query,
                                  const lumen::nlu::Context* context) const {
  EngineAnswer answer;
  if (!engine_) {
    library_.Process(query, answer.result);
    return answer;
  }
  lumen::nlu::Result result =
      context != nullptr ? engine_.Parse(query, *context) : engine_.Parse(query);
  answer.errorCode = result.errorCode;
  answer.response = std::move(result.response);
  answer.score = result.score;
  answer.result = ToNluResult(std::move(result), answer.canonical, answer.edits);
  return answer;
}

EngineAnswer InstalledEngine::AskAlternatives(const std::string& query,
                                              const lumen::nlu::Context* context,
                                              size_t max) const {
  if (!engine_) return Ask(query, context);
  std::vector<lumen::nlu::Result> others;
  lumen::nlu::Result result = engine_.ParseAlternatives(query, max, others, context);
  EngineAnswer answer;
  answer.errorCode = result.errorCode;
  answer.response = std::move(result.response);
  answer.score = result.score;
  answer.result = ToNluResult(std::move(result), answer.canonical, answer.edits);
  answer.alternatives.reserve(others.size());
  for (lumen::nlu::Result& other : others) {
    ScoredResult& one = answer.alternatives.emplace_back();
    one.response = std::move(other.response);
    one.score = other.score;
    one.result = ToNluResult(std::move(other), one.canonical, one.edits);
  }
  return answer;
}

void InstalledEngine::UseLists(const std::string& configText, const std::string& listsText,
                               bool engineLogDropped) {
  try {
    engine_ =
        lumen::nlu::Engine::FromJsonWithLists(configText, listsText, LogOptions(engineLogDropped));
  } catch (const lumen::nlu::Error& e) {
    throw ToolError(std::string("--lists: ") + e.what(), kExitFailed);
  }
}

}  // namespace lumen::cli
