#include "commands/ExplainCommand.h"

#include <CLI/CLI.hpp>

#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "explain/ExplainHost.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

CLI::App* ExplainCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "explain",
      "Show what the pipeline did for a query: tags, combinations, rules, ranking, failure");
  sub->add_option("--config", config_, "The JSON configuration file")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("query", query_,
                  "The query (quote it when it has spaces); without one, the queries are read "
                  "from standard input, one a line");
  sub->add_flag("--json", json_, "Print one JSON object with every stage");
  sub->add_flag("--all", all_,
                "Show everything: also the intents whose slots do not fit a combination, and "
                "all past the first 1,000 tags, candidates and lines of combinations");
  app_ = sub;
  sub->footer(
      "The configuration file is explained as given: a stored copy that 'parse' would\n"
      "prefer is not consulted. The answer shown is the one Process gives. Queries read\n"
      "from standard input are explained in turn (empty lines skipped): the text forms\n"
      "one after another, or one JSON object a line with --json.");
  return sub;
}

namespace {

// The queries of standard input: one a line, without its line end; empty
// lines are skipped.
std::vector<std::string> QueriesOfInput() {
  if (StandardInputIsTerminal()) {
    throw ToolError("explain: give a query, or queries on standard input (one a line)");
  }
  std::vector<std::string> queries;
  for (std::string& line : SplitLines(ReadStandardInput())) {
    if (!line.empty()) queries.push_back(std::move(line));
  }
  if (queries.empty()) throw ToolError("explain: no query given, and none on standard input");
  return queries;
}

}  // namespace

int ExplainCommand::Run(const GlobalOptions&) {
  const bool fromInput = app_->count("query") == 0;
  const std::vector<std::string> queries = fromInput ? QueriesOfInput() : std::vector{query_};
  ExplainSession session(config_);
  int exit = kExitSuccess;
  for (size_t i = 0; i < queries.size(); ++i) {
    const ExplainRun run = session.Explain(queries[i], json_, all_);
    // The text forms of several queries are set apart by an empty line.
    WriteResult((i > 0 && !json_ ? "\n" : "") + run.output);
    FlushResults();
    if (run.tracedAnswer != run.processAnswer) {
      Message("the traced pipeline answered " + run.tracedAnswer + " but Process answers " +
              run.processAnswer);
      exit = kExitFailed;
    }
  }
  return exit;
}

}  // namespace lumen::cli
