#include "commands/ExplainCommand.h"

#include <CLI/CLI.hpp>

#include "cli/ExitCodes.h"
#include "explain/ExplainHost.h"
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
  const ExplainRun run = RunExplain(config_, query_, json_, all_);
  WriteResult(run.output);
  FlushResults();
  if (run.tracedAnswer != run.processAnswer) {
    Message("the traced pipeline answered " + run.tracedAnswer + " but Process answers " +
            run.processAnswer);
    return kExitFailed;
  }
  return kExitSuccess;
}

}  // namespace lumen::cli
