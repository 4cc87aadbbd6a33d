#include "commands/CheckCommand.h"

#include <CLI/CLI.hpp>

#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "lumen_nlu.hpp"
#include "output/JsonWriter.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

namespace {

using nlu::Finding;

bool IsError(const Finding& f) { return f.severity == LUMEN_FINDING_ERROR; }

const char* SeverityName(const Finding& f) { return IsError(f) ? "error" : "warning"; }

std::string Position(const Finding& f) {
  return std::to_string(f.line) + ":" + std::to_string(f.column);
}

}  // namespace

CLI::App* CheckCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "check", "Lint a configuration: what the engine would reject, pass over or never match");
  // Positional or --config: "lumen-nlu check FILE" reads naturally.
  sub->add_option("--config,config", config_, "The JSON configuration file")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_flag("--json", json_,
                "Print one JSON object: {\"errors\", \"warnings\", \"findings\": [...]}");
  sub->footer(
      "One line per finding: FILE:LINE:COLUMN: error|warning [kind]: message.\n"
      "Errors: JSON, UTF-8, variables and patterns that do not expand or compile, rules that\n"
      "do not compile or name a placeholder that is no slot tag. Warnings: members of\n"
      "unexpected types or names, slot tags nothing provides, intents without rules or\n"
      "slots, empty words, ${...} in rules. Exit 1 on any error; warnings alone exit 0.");
  return sub;
}

int CheckCommand::Run(const GlobalOptions&) {
  const std::string text = ReadFileText(config_);
  // The library's linter, as any host reaches it; its findings carry their
  // line and column.
  const std::vector<Finding> findings = nlu::CheckConfig(text);
  size_t errors = 0;
  for (const Finding& f : findings) errors += IsError(f) ? 1 : 0;
  const size_t warnings = findings.size() - errors;

  if (json_) {
    JsonWriter json;
    json.BeginObject();
    json.Key("config").String(config_);
    json.Key("errors").Int(static_cast<int64_t>(errors));
    json.Key("warnings").Int(static_cast<int64_t>(warnings));
    json.Key("findings").BeginArray();
    for (const Finding& f : findings) {
      json.BeginObject();
      json.Key("severity").String(SeverityName(f));
      json.Key("kind").String(f.kind);
      json.Key("line").Int(static_cast<int64_t>(f.line));
      json.Key("column").Int(static_cast<int64_t>(f.column));
      json.Key("message").String(f.message);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    WriteResult(json.text() + "\n");
  } else {
    for (const Finding& f : findings) {
      WriteResult(config_ + ":" + Position(f) + ": " + SeverityName(f) + " [" + f.kind +
                  "]: " + ValidUtf8(f.message) + "\n");
    }
    WriteResult(findings.empty() ? config_ + ": no problems found\n"
                                 : config_ + ": " + std::to_string(errors) + " error(s), " +
                                       std::to_string(warnings) + " warning(s)\n");
  }
  FlushResults();
  return errors > 0 ? kExitFailed : kExitSuccess;
}

}  // namespace lumen::cli
