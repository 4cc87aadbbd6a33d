#include "commands/ServiceFlags.h"

#include <CLI/CLI.hpp>

namespace lumen::cli {

namespace {

constexpr char kStateHelp[] =
    "The SQLite state database holding the stored configuration "
    "(default $XDG_STATE_HOME/lumen-nlu/state.db)";
constexpr char kGrayHelp[] =
    "JSON file of gray entries: {\"corvel\": {\"lumen_nlu_config\": "
    "{\"version\": N, \"url\": \"...\"}}}";

}  // namespace

void AddServiceFlags(CLI::App& sub, bool& noServices, std::string& state, std::string& gray) {
  CLI::Option* none = sub.add_flag("--no-services", noServices,
                                   "Attach no service manager (no storage, gray or HTTP)");
  sub.add_option("--state", state, kStateHelp)->type_name("FILE")->excludes(none);
  sub.add_option("--gray", gray, kGrayHelp)
      ->check(CLI::ExistingFile)
      ->type_name("FILE")
      ->excludes(none);
}

void AddUpdateServiceFlags(CLI::App& sub, std::string& state, std::string& gray) {
  sub.add_option("--state", state, kStateHelp)->type_name("FILE");
  sub.add_option("--gray", gray, kGrayHelp)
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
}

}  // namespace lumen::cli
