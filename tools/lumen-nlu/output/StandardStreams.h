// Keeping the tool's results and messages apart from the engine's log.
//
// The library prints its progress on file descriptor 1 (the process's
// standard output) and its failure lines on descriptor 2, from the calling
// thread, its update thread and download callbacks, at any time. A host
// cannot hand it a log sink (the library has four exports and no more), so
// the tool rearranges the descriptors once, before the library is loaded:
// it keeps private duplicates of the real standard output (for results) and
// standard error (for its own messages), and points descriptors 1 and 2 at
// the engine log's destination: the standard error stream, nothing, or a
// file.
//
// Call RedirectEngineLog once, on the main thread, before anything touches
// the library; WriteResult, FlushResults and Messages from the main thread
// (Messages also from the services' threads: each message is one write).
#ifndef LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_
#define LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_

#include <ostream>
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

// The tool's own messages (errors, notes, the progress bar): the real
// standard error stream, whatever happens to the engine's log. Unbuffered.
std::ostream& Messages();

// Writes one message line ("lumen-nlu: " + text + '\n') in one piece, with
// the control characters of text escaped (EscapeControlCharacters), so the
// message is always exactly one line.
void Message(std::string_view text);

// True when Messages() reaches a terminal.
bool MessagesAreTerminal();

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_STANDARD_STREAMS_H_
