#include "commands/ImportCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>

#include "cli/ExitCodes.h"
#include "cli/ToolError.h"
#include "import/HassilImport.h"
#include "lumen_nlu.hpp"
#include "output/StandardStreams.h"

namespace lumen::cli {

CLI::App* ImportCommand::Register(CLI::App& app) {
  CLI::App* sub =
      app.add_subcommand("import", "Write a configuration of templates from another format");
  sub->require_subcommand(1);
  CLI::App* hassil = sub->add_subcommand(
      "hassil", "YAML sentence templates (sentences/LANG/*.yaml, tests/LANG/_fixtures.yaml)");
  hassil->add_option("dir", root_, "The folder that holds sentences/ and tests/")
      ->required()
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  hassil->add_option("--language", language_, "The language folder: en, zh-cn, ...")
      ->required()
      ->type_name("LANG");
  hassil
      ->add_option("--entities", entities_,
                   "Areas, floors and entities (the shape of _fixtures.yaml); default: "
                   "DIR/tests/LANG/_fixtures.yaml")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  hassil->add_option("--output", output_, "Write the configuration to FILE, not to the output")
      ->type_name("FILE");
  hassil->add_flag("--allow-partial", allowPartial_,
                   "Exit 0 even when some of the input could not be imported");
  hassil->footer(
      "What cannot be mapped is named on the error stream, one line per kind with its\n"
      "count; the exit code is then 1 unless --allow-partial. The same input gives the\n"
      "same bytes. docs/import.md lists what maps to what.");
  return sub;
}

int ImportCommand::Run(const GlobalOptions& /*global*/) {
  HassilImport imported = ImportHassil({root_, language_, entities_});
  // What the YAML holds and the engine cannot build (a permutation of more
  // parts than it takes, a rule that refers to itself, a bracket never
  // closed) is written as it is, and named here as check finds it.
  size_t refused = 0;
  for (const lumen::nlu::Finding& finding : lumen::nlu::CheckConfig(imported.config)) {
    if (finding.severity == LUMEN_FINDING_ERROR) ++refused;
  }
  if (refused > 0) {
    imported
        .notImported["templates and rules the engine leaves out (lumen-nlu check names them)"] +=
        refused;
  }
  if (output_.empty()) {
    WriteResult(imported.config);
    FlushResults();
  } else {
    // Written beside the target and renamed: a failed run leaves no half file.
    const std::string partial = output_ + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(imported.config.data(), static_cast<std::streamsize>(imported.config.size()));
    out.close();
    if (!out || std::rename(partial.c_str(), output_.c_str()) != 0) {
      std::remove(partial.c_str());
      throw ToolError("cannot write " + output_, kExitFailed);
    }
  }
  Message("import: " + std::to_string(imported.files) + " files, " +
          std::to_string(imported.intents) + " intents, " + std::to_string(imported.groups) +
          " groups, " + std::to_string(imported.sentences) + " sentences, " +
          std::to_string(imported.lists) + " lists, " + std::to_string(imported.entities) +
          " areas, floors and entities");
  for (const auto& [kind, count] : imported.notImported) {
    Message("import: " + std::to_string(count) + " " + kind + " not imported");
  }
  return imported.notImported.empty() || allowPartial_ ? kExitSuccess : kExitFailed;
}

}  // namespace lumen::cli
