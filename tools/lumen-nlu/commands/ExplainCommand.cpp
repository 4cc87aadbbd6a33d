#include "commands/ExplainCommand.h"

#include <CLI/CLI.hpp>

#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "explain/ExplainFormat.h"
#include "explain/Explanation.h"
#include "output/ResultFormat.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

CLI::App* ExplainCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "explain", "Show what the pipeline did for one query: tags, combinations, rules, ranking");
  sub->add_option("--config", config_, "The JSON configuration file")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("query", query_, "The query (quote it when it has spaces)")->required();
  sub->add_flag("--json", json_, "Print one JSON object with every stage");
  sub->add_flag("--all", all_,
                "Show everything: also the intents whose slots do not fit a combination, and "
                "all past the first 1,000 tags, candidates and lines of combinations");
  sub->footer(
      "The configuration file is explained as given: a stored copy that 'parse' would\n"
      "prefer is not consulted. The answer shown is the one Process gives.");
  return sub;
}

int ExplainCommand::Run(const GlobalOptions&) {
  NluConfigPtr config = ParseConfigJson(ReadFileText(config_));
  if (!config) {
    throw ToolError(config_ + " is not a usable configuration (lumen-nlu check " + config_ +
                    " lists the problems)");
  }
  const std::shared_ptr<NluEngine> engine = BuildEngineFromConfig(*config);
  const Explanation explanation = Explain(*engine, query_);
  WriteResult(json_ ? ExplanationJson(explanation, all_) + "\n"
                    : ExplanationText(explanation, all_));
  FlushResults();
  if (ResultJson(explanation.answer) != ResultJson(explanation.processAnswer)) {
    Message("the traced pipeline answered " + ResultJson(explanation.answer) +
            " but Process answers " + ResultJson(explanation.processAnswer));
    return kExitFailed;
  }
  return kExitSuccess;
}

}  // namespace lumen::cli
