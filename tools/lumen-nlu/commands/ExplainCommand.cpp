#include "commands/ExplainCommand.h"

#include <CLI/CLI.hpp>
#include <map>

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
  sub->add_option("--context", context_,
                  "A context entry for the templates, NAME=VALUE (repeatable)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  sub->add_option("--lists", lists_,
                  "A JSON object of template lists that replace the configuration's lists of the "
                  "same name")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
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
  std::map<std::string, std::string> context;
  for (const std::string& pair : context_) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw ToolError("--context: expected NAME=VALUE, got \"" + pair + "\"");
    }
    context[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  ExplainSession session(config_, lists_, std::move(context));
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
