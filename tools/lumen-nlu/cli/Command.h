// One subcommand: it adds its options to the command line parser, and runs
// when the user chose it.
#ifndef LUMEN_NLU_CLI_COMMAND_H_
#define LUMEN_NLU_CLI_COMMAND_H_

#include <string>

namespace CLI {
class App;
}

namespace lumen::cli {

// Options that every subcommand takes.
struct GlobalOptions {
  std::string libraryPath;  // --library; empty: the default search
  bool quiet = false;       // --quiet: the engine's log lines are dropped
  std::string engineLog;    // --engine-log FILE: they are appended there
};

class Command {
 public:
  virtual ~Command() = default;
  // Adds the subcommand to app and returns it.
  virtual CLI::App* Register(CLI::App& app) = 0;
  // Runs after a successful parse; returns the exit code, or throws
  // ToolError.
  virtual int Run(const GlobalOptions& global) = 0;
  // Where the engine's log goes when the user says nothing: the standard
  // error stream, unless the subcommand's output would drown in it.
  virtual bool DiscardsEngineLogByDefault() const { return false; }
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_CLI_COMMAND_H_
