// Keeping the tool's results apart from the engine's log.
//
// The library prints its progress and diagnostics on file descriptor 1, the
// process's standard output. The tool wants standard output for its own
// results only, so at start it keeps a private duplicate of the real
// standard output for its results and points descriptor 1 at the engine
// log's destination: the standard error stream, nothing, or a file.
//
// Call RedirectEngineLog once, on the main thread, before anything touches
// the library; WriteResult and FlushResults from the main thread only.
#ifndef LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_
#define LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_

#include <string>
#include <string_view>

namespace lumen::cli {

enum class EngineLogTarget {
  kStandardError,
  kDiscard,
  kFile,  // appended to; created with mode 0600
};

// Throws ToolError (usage) when the log file cannot be opened, or when
// the descriptors cannot be rearranged.
void RedirectEngineLog(EngineLogTarget target, const std::string& file = "");

// Appends text to the results (buffered).
void WriteResult(std::string_view text);

// Pushes buffered results out. Throws ToolError when they cannot be
// written (a full disk, a closed pipe when SIGPIPE is ignored).
void FlushResults();

// True when the results reach a terminal.
bool ResultsAreTerminal();

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_
