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

const char* SeverityName(const Finding& f) {
  switch (f.severity) {
    case LUMEN_FINDING_ERROR: return "error";
    case LUMEN_FINDING_INFO: return "info";
    case LUMEN_FINDING_WARNING: break;
  }
  return "warning";
}

// "N error(s), M warning(s)", and ", K info(s)" when there are infos.
std::string Summary(size_t errors, size_t warnings, size_t infos) {
  std::string out =
      std::to_string(errors) + " error(s), " + std::to_string(warnings) + " warning(s)";
  if (infos > 0) out += ", " + std::to_string(infos) + " info(s)";
  return out;
}

std::string Position(const Finding& f) {
  return std::to_string(f.line) + ":" + std::to_string(f.column);
}

}  // namespace

CLI::App* CheckCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "check", "Lint a configuration: what the engine would reject, pass over or never match");
  // Positional or --config: "lumen-nlu check FILE" reads naturally. Two
  // options, so that the help lists each once; one of them is required.
  CLI::Option* positional = sub->add_option("config", config_, "The JSON configuration file")
                                ->check(CLI::ExistingFile)
                                ->type_name("FILE");
  sub->add_option("--config", configOption_, "The same file as an option (instead of FILE)")
      ->check(CLI::ExistingFile)
      ->type_name("FILE")
      ->excludes(positional);
  sub->parse_complete_callback([this] {
    if (config_.empty()) config_ = configOption_;
    if (config_.empty()) throw CLI::RequiredError("a configuration FILE (or --config FILE)");
  });
  sub->add_flag(
      "--json", json_,
      "Print one JSON object: {\"errors\", \"warnings\", \"infos\", \"findings\": [...]}");
  sub->footer(
      "One line per finding: FILE:LINE:COLUMN: error|warning|info [kind]: message.\n"
      "Errors: JSON, UTF-8, variables and patterns that do not expand or compile, rules that\n"
      "do not compile or name a placeholder that is no slot tag. Warnings: members of\n"
      "unexpected types or names (with the member meant), slot tags nothing provides,\n"
      "intents without rules or slots, empty words or words with whitespace around them,\n"
      "${...}, {name}, \\d or (?i) in rules, a rule in two intents. Infos: words that differ\n"
      "only in case, black lists and slot names (no effect). Exit 1 on any error; warnings\n"
      "and infos alone exit 0.");
  return sub;
}

int CheckCommand::Run(const GlobalOptions&) {
  const std::string text = ReadFileText(config_);
  // The library's linter, as any host reaches it; its findings carry their
  // line and column.
  const std::vector<Finding> findings = nlu::CheckConfig(text);
  size_t errors = 0;
  size_t infos = 0;
  for (const Finding& f : findings) {
    errors += f.severity == LUMEN_FINDING_ERROR ? 1 : 0;
    infos += f.severity == LUMEN_FINDING_INFO ? 1 : 0;
  }
  const size_t warnings = findings.size() - errors - infos;

  if (json_) {
    JsonWriter json;
    json.BeginObject();
    json.Key("config").String(config_);
    json.Key("errors").Int(static_cast<int64_t>(errors));
    json.Key("warnings").Int(static_cast<int64_t>(warnings));
    json.Key("infos").Int(static_cast<int64_t>(infos));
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
                                 : config_ + ": " + Summary(errors, warnings, infos) + "\n");
  }
  FlushResults();
  return errors > 0 ? kExitFailed : kExitSuccess;
}

}  // namespace lumen::cli
