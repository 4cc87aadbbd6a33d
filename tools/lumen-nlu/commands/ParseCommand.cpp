#include "commands/ParseCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <optional>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "commands/ServiceFlags.h"
#include "host/InstalledEngine.h"
#include "lumen_nlu.h"
#include "output/ResultFormat.h"
#include "output/StandardStreams.h"
#include "services/ServiceKeys.h"

namespace lumen::cli {

namespace {

// How long parse lets the engine's update run finish before it exits: the
// run only reads the gray entry and hands a download to the HTTP service,
// which is quick; a download still running then is cancelled.
constexpr auto kUpdateRunGrace = std::chrono::seconds(2);

// How long parse waits, in all, for another process's lock on the state
// database: an update storing a download holds it while it writes. A lock
// held longer is not going away soon, and answering matters more than the
// stored copy.
constexpr auto kStateLockWait = std::chrono::seconds(2);

// The version of a configuration text as a start reads it; nothing when it
// is not a usable one.
std::optional<int64_t> VersionOf(const std::string& text) {
  int64_t version = 0;
  if (lumen_config_version(text.data(), text.size(), &version, nullptr) != LUMEN_OK) {
    return std::nullopt;
  }
  return version;
}

// The version of the stored copy a start will answer from, nothing when
// the start will use the file (no copy, or one that does not read as a
// configuration).
std::optional<int64_t> StoredCopyVersion(HostServices* services) {
  if (services == nullptr || services->storage() == nullptr) return std::nullopt;
  try {
    const std::optional<std::string> stored = services->storage()->Read(kStoredConfigKey);
    if (!stored || stored->empty()) return std::nullopt;
    return VersionOf(*stored);
  } catch (const ToolError&) {
    return std::nullopt;  // the engine's own read reports the database's trouble
  }
}

}  // namespace

CLI::App* ParseCommand::Register(CLI::App& app) {
  CLI::App* sub =
      app.add_subcommand("parse", "Answer queries: one JSON object per query on standard output");
  sub->add_option("--config", config_,
                  "The JSON configuration file (the local file InitEngin gets)")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("--format", format_, "json (one object per line) or text (a readable table)")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  AddServiceFlags(*sub, noServices_, state_, gray_);
  sub->add_option("query", queries_,
                  "Queries to answer; without any, one query per line of standard input");
  sub->footer(
      "With services (the default) InitEngin prefers a configuration stored by an earlier\n"
      "'lumen-nlu update' over --config, and its update thread runs as in any host; a\n"
      "download still running when parse ends is cancelled (use 'update' to fetch one).\n"
      "A state database that cannot be used (damaged, locked for more than 2 s, a\n"
      "directory, ...) is reported in one line and parse answers from --config.\n"
      "A query the engine fails is answered with an \"error\" member naming the stage\n"
      "({\"code\": -2, \"stage\": \"parser\"}); parse then exits 1.");
  return sub;
}

int ParseCommand::Run(const GlobalOptions& global) {
  HostServices* services = nullptr;
  if (!noServices_) {
    services = &HostServices::Create(ServiceOptions{state_, gray_, LockWait(kStateLockWait)});
    if (services->storage() == nullptr) {
      Message(services->storageProblem() +
              "; going on without a stored copy (the engine starts from " + config_ + ")");
    }
  }
  const std::optional<int64_t> stored = StoredCopyVersion(services);
  const EngineLibrary library = StartEngine(global, config_, services);
  const InstalledEngine engine(library);
  if (stored && *stored == library.EngineVersion()) {
    // The answers come from the copy an update stored, not from the file
    // the user named: said whatever the engine log's destination.
    const std::optional<int64_t> file = VersionOf(ReadFileText(config_));
    Message("answering from the stored copy in " + services->storage()->path() + " (version " +
            std::to_string(*stored) + "), not from --config " + config_ + " (" +
            (file ? "version " + std::to_string(*file) : "not a usable configuration") +
            "); 'lumen-nlu state clear' removes it");
  }

  const bool text = format_ == "text";
  bool first = true;
  bool anyFailed = false;
  auto answer = [&](const std::string& query) {
    const EngineAnswer a = engine.Ask(query);
    // Without error codes (a library with an engine of its own) a failure
    // is the empty answer.
    const bool failed = a.errorCode != 0 || a.result.intent.empty();
    anyFailed = anyFailed || failed;
    if (text) {
      WriteResult(first ? "" : "\n");
      WriteResult(a.errorCode != 0 ? FailedResultText(a.errorCode, query)
                                   : ResultText(a.result, query));
    } else {
      WriteResult(a.errorCode != 0 ? FailedResultJson(a.errorCode, query) : ResultJson(a.result));
      WriteResult("\n");
    }
    first = false;
  };

  if (!queries_.empty()) {
    for (const std::string& query : queries_) answer(query);
  } else {
    if (::isatty(STDIN_FILENO) == 1) {
      Message("reading queries from standard input, one per line (end with Ctrl-D)");
    }
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      answer(line);
      // Another program may be waiting for this answer before it sends
      // the next query.
      FlushResults();
    }
  }
  FlushResults();
  if (services != nullptr) services->Shutdown(std::chrono::steady_clock::now() + kUpdateRunGrace);
  return anyFailed ? kExitFailed : kExitSuccess;
}

}  // namespace lumen::cli
