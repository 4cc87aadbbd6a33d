// Reading the files a user names (configurations, test sets, gray files).
#ifndef LUMEN_NLU_CLI_FILE_TEXT_H_
#define LUMEN_NLU_CLI_FILE_TEXT_H_

#include <string>
#include <vector>

namespace lumen::cli {

// The whole content of the regular file at path, bytes as they are.
// Throws ToolError (usage) naming the file and the reason when it cannot be
// read, is not a regular file, or is larger than maxBytes.
std::string ReadFileText(const std::string& path, size_t maxBytes = size_t{1} << 30);

// Everything on standard input up to its end, bytes as they are. Throws
// ToolError (usage) when it cannot be read or holds more than maxBytes.
std::string ReadStandardInput(size_t maxBytes = size_t{1} << 30);

// The lines of text, each without its line end ("\n", or "\r\n"); a last
// line without an end counts, an empty text has none. Empty lines are kept,
// so that a line's index + 1 is its number.
std::vector<std::string> SplitLines(const std::string& text);

// True when standard input is a terminal (a user would have to type).
bool StandardInputIsTerminal();

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_FILE_TEXT_H_
