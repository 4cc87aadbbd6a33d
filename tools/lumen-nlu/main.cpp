// lumen-nlu: the reference host of libCorvelLumenNlu and the tool of
// configuration authors. One subcommand per job; see --help.
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Command.h"
#include "cli/ExitCodes.h"
#include "cli/ToolError.h"
#include "commands/CheckCommand.h"
#include "commands/EvalCommand.h"
#include "commands/ExplainCommand.h"
#include "commands/ImportCommand.h"
#include "commands/ParseCommand.h"
#include "commands/ServeCommand.h"
#include "commands/StateCommand.h"
#include "commands/UpdateCommand.h"
#include "host/EngineLibrary.h"
#include "lumen_nlu.h"
#include "output/StandardStreams.h"
#include "support/ControlCharacters.h"

namespace {

using lumen::cli::Command;
using lumen::cli::GlobalOptions;

void RedirectEngineLogFor(const GlobalOptions& global, const Command& command) {
  using lumen::cli::EngineLogTarget;
  if (!global.engineLog.empty()) {
    lumen::cli::RedirectEngineLog(EngineLogTarget::kFile, global.engineLog);
  } else if (global.quiet || command.DiscardsEngineLogByDefault()) {
    lumen::cli::RedirectEngineLog(EngineLogTarget::kDiscard);
  } else {
    lumen::cli::RedirectEngineLog(EngineLogTarget::kStandardError);
  }
}

// CLI11 answers an unknown subcommand name with "A subcommand is
// required"; name the word instead. Returns the first word that is neither
// an option nor the value of a global option taking one.
std::string FirstWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--library" || arg == "--engine-log") {
      ++i;
      continue;
    }
    if (arg.empty() || arg[0] != '-') return arg;
  }
  return "";
}

// The subcommand the command line named, else the tool itself.
const CLI::App* ParsedCommand(const CLI::App& app) {
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  return parsed.empty() ? &app : parsed.front();
}

// "lumen-nlu --help" or "lumen-nlu parse --help": where the options of
// command are listed.
std::string HelpCommand(const CLI::App* command) {
  std::string text = "--help";
  for (const CLI::App* app = command; app != nullptr; app = app->get_parent()) {
    text = app->get_name() + " " + text;
  }
  return text;
}

// The first word of the command line that looked like an option and that
// neither the subcommand nor the tool knows, or "". CLI11 checks required
// options before it looks at what is left over, so without this a
// misspelt "--confg FILE" would be reported as "--config is required".
std::string UnknownOption(const CLI::App& app) {
  for (const std::string& word : app.remaining(true)) {
    if (word.size() > 1 && word[0] == '-' && word != "--") return word.substr(0, word.find('='));
  }
  return "";
}

// The value of --library on the command line, "" without one: --version
// answers before the options are stored.
std::string LibraryArgument(int argc, char** argv) {
  const std::string_view prefix = "--library=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--library" && i + 1 < argc) return argv[i + 1];
    if (word.substr(0, prefix.size()) == prefix) return std::string(word.substr(prefix.size()));
  }
  return "";
}

// The tool's version, the library it loads (the file), and the version and
// file of the C interface's library under it.
std::string VersionText(int argc, char** argv) {
  std::string text = "lumen-nlu " LUMEN_NLU_VERSION "\n";
  try {
    text += "library: " + lumen::cli::EngineLibrary::Load(LibraryArgument(argc, argv)).path();
  } catch (const lumen::cli::ToolError& e) {
    text += "library: not loaded (" + lumen::EscapeControlCharacters(e.what()) + ")";
  }
  text += "\nliblumen_nlu " + std::string(lumen_version());
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&lumen_version), &info) != 0 && info.dli_fname != nullptr) {
    text += " (" + std::string(info.dli_fname) + ")";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("lumen-nlu: answer, evaluate, lint and explain Corvel Lumen NLU configurations",
               "lumen-nlu");
  app.set_version_flag("--version", [argc, argv] { return VersionText(argc, argv); });
  app.require_subcommand(1);
  // Global options may also follow the subcommand's name.
  app.fallthrough();

  GlobalOptions global;
  app.add_option(
         "--library", global.libraryPath,
         "libCorvelLumenNlu.so to load (default: next to the binary, then the install path)")
      ->type_name("PATH");
  CLI::Option* quiet = app.add_flag("-q,--quiet", global.quiet, "Drop the engine's own log lines");
  app.add_option("--engine-log", global.engineLog,
                 "Append the engine's own log lines to FILE (default: standard error)")
      ->type_name("FILE")
      ->excludes(quiet);
  // One line, "lumen-nlu: " first as every message of the tool; the
  // command line's values it quotes are escaped, so it stays one line.
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return "lumen-nlu: " + lumen::EscapeControlCharacters(e.what()) + " (run '" +
           HelpCommand(ParsedCommand(*failed)) + "' for more information)\n";
  });
  app.footer(
      "Exit codes: 0 success, 1 check or evaluation failed (or update failed), "
      "2 usage or input error.");

  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<lumen::cli::ParseCommand>());
  commands.push_back(std::make_unique<lumen::cli::EvalCommand>());
  commands.push_back(std::make_unique<lumen::cli::CheckCommand>());
  commands.push_back(std::make_unique<lumen::cli::ExplainCommand>());
  commands.push_back(std::make_unique<lumen::cli::UpdateCommand>());
  commands.push_back(std::make_unique<lumen::cli::StateCommand>());
  commands.push_back(std::make_unique<lumen::cli::ServeCommand>());
  commands.push_back(std::make_unique<lumen::cli::ImportCommand>());
  std::vector<CLI::App*> subcommands;
  for (const auto& command : commands) subcommands.push_back(command->Register(app));

  if (const std::string word = FirstWord(argc, argv); !word.empty()) {
    bool known = false;
    std::string names;
    for (const CLI::App* sub : subcommands) {
      known = known || sub->get_name() == word;
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      lumen::cli::Message("unknown subcommand \"" + word + "\" (one of: " + names +
                          "; see --help)");
      return lumen::cli::kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse with an exit code of 0.
    if (e.get_exit_code() != 0) {
      if (const std::string unknown = UnknownOption(app); !unknown.empty()) {
        lumen::cli::Message("unknown option " + unknown + " (run '" +
                            HelpCommand(ParsedCommand(app)) + "' for the options)");
        return lumen::cli::kExitUsage;
      }
    }
    const int code = app.exit(e);
    return code == 0 ? lumen::cli::kExitSuccess : lumen::cli::kExitUsage;
  }

  for (size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    int code;
    try {
      RedirectEngineLogFor(global, *commands[i]);
      code = commands[i]->Run(global);
      lumen::cli::FlushResults();
    } catch (const lumen::cli::ToolError& e) {
      lumen::cli::Message(e.what());
      code = e.exitCode();
    } catch (const std::exception& e) {
      lumen::cli::Message(e.what());
      code = lumen::cli::kExitUsage;
    }
    // The library's detached update thread may still be running (it is
    // nobody's to join): a normal return would destroy the library's and
    // the services' statics under it. Flush what was written and leave
    // without running destructors; a coverage build leaves through exit,
    // which writes the counts.
    std::fflush(nullptr);
#ifdef LUMEN_COVERAGE
    std::exit(code);
#else
    std::_Exit(code);
#endif
  }
  return lumen::cli::kExitUsage;
}
