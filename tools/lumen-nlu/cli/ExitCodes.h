// The tool's exit codes, the same for every subcommand.
#ifndef LUMEN_NLU_CLI_EXIT_CODES_H_
#define LUMEN_NLU_CLI_EXIT_CODES_H_

namespace lumen::cli {

inline constexpr int kExitSuccess = 0;
// check found an error, eval fell below --min-accuracy, update failed.
inline constexpr int kExitFailed = 1;
// Bad flags, a missing or unreadable file, input that is not what it should
// be. CLI11's own codes (100-127) are mapped here, so that none of them can
// be taken for the shell's 126/127.
inline constexpr int kExitUsage = 2;

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_EXIT_CODES_H_
