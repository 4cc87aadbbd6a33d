#include "commands/UpdateCommand.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <optional>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "cli/ToolError.h"
#include "commands/ServiceFlags.h"
#include "lumen_nlu.h"
#include "output/StandardStreams.h"
#include "support/ControlCharacters.h"
#include "support/LogRedaction.h"
#include "support/PublishedConfig.h"
#include "support/ServiceKeys.h"

namespace lumen::cli {

namespace {

using Clock = std::chrono::steady_clock;

// What update prints: one line, and the exit code that goes with it.
struct Outcome {
  int code;
  std::string line;
};

// Now, as ISO 8601 in UTC.
std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

Outcome Failed(std::string line) { return {kExitFailed, "update failed: " + std::move(line)}; }

// The version of text as a configuration, read as the next start reads
// it; nothing when it is none.
std::optional<int64_t> ConfigVersion(const std::string& text) {
  int64_t version = 0;
  if (lumen_config_version(text.data(), text.size(), &version, nullptr) != LUMEN_OK) {
    return std::nullopt;
  }
  return version;
}

Outcome Judge(HostServices& services, SqliteKvStorage& storage, int64_t runningVersion,
              Clock::time_point deadline, int timeoutSeconds) {
  const std::string timedOut = "no answer within " + std::to_string(timeoutSeconds) + " s";
  if (!services.WaitForUpdateRun(deadline)) {
    return Failed("the update check did not finish: " + timedOut);
  }
  const std::string entry = services.gray().getConfig(kGrayNamespace, kGrayConfigKey, "");
  if (entry.empty()) {
    return Failed(std::string("nothing is published: the gray file has no \"") + kGrayNamespace +
                  "\" / \"" + kGrayConfigKey + "\" entry");
  }
  const std::optional<PublishedConfig> published = ParsePublishedConfig(entry);
  if (!published) {
    return Failed(
        "the gray entry is not an object with an integer \"version\" and a string "
        "\"url\"");
  }
  if (published->version == runningVersion) {
    return {kExitSuccess, "same version " + std::to_string(runningVersion) +
                              ": the running configuration is the published one, nothing "
                              "downloaded"};
  }
  const std::string from = " from " + RedactUrl(published->url);
  const std::string what = "version " + std::to_string(published->version) + from;
  if (services.http().Requests() == 0) return Failed("no download of " + what + " was started");
  if (!services.http().WaitForTransfers(deadline)) {
    return Failed("download of " + what + ": " + timedOut + "; nothing stored");
  }
  const std::vector<CurlHttpService::Outcome> transfers = services.http().Outcomes();
  const CurlHttpService::Outcome& transfer = transfers.back();
  if (!transfer.success) {
    return Failed("download of " + what + ": " + (transfer.timedOut ? timedOut : transfer.error) +
                  "; nothing stored");
  }
  std::optional<std::string> stored;
  try {
    stored = storage.Read(kStoredConfigKey);
  } catch (const ToolError& e) {
    return Failed("downloaded " + what + " but " + e.what());
  }
  const bool taken = stored && *stored == transfer.body;
  const std::optional<int64_t> storedVersion = ConfigVersion(transfer.body);
  if (!storedVersion) {
    // The engine keeps the last good copy rather than store such a body.
    return Failed("downloaded " + what + ", but it is not a usable configuration: " +
                  (taken ? "stored anyway, the next start falls back to the local file"
                         : "nothing stored, the next start uses what was there before"));
  }
  if (!taken) {
    return Failed("downloaded " + what + " but the state database " + storage.path() +
                  " did not take it");
  }
  // The tool's own record, for 'lumen-nlu state show'; the copy is stored
  // whether or not the record can be written.
  std::string recordProblem;
  try {
    storage.RecordDownload({UtcNow(), RedactUrl(published->url), *storedVersion,
                            static_cast<int64_t>(transfer.body.size())});
  } catch (const ToolError& e) {
    recordProblem = std::string(" (") + e.what() + ")";
  }
  std::string line = "downloaded and stored version " + std::to_string(*storedVersion) + from;
  if (*storedVersion != published->version) {
    line += " (published as version " + std::to_string(published->version) + ")";
  }
  line += " in " + storage.path() + "; the next start uses it" + recordProblem;
  return {kExitSuccess, line};
}

// Why update cannot store anything in the state database, or nothing when
// it can. Found before the start, so that nothing is downloaded in vain.
std::optional<Outcome> StorageUnusable(HostServices& services) {
  if (services.storage() == nullptr) {
    return Failed(services.storageProblem() + "; nothing downloaded");
  }
  if (services.storage()->readOnly()) {
    return Failed("the state database " + services.storage()->path() +
                  " is read-only, so nothing could be stored; nothing downloaded");
  }
  return std::nullopt;
}

}  // namespace

CLI::App* UpdateCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "update", "Fetch the published configuration announced by the gray file and store it");
  sub->add_option("--config", config_, "The local JSON configuration file (InitEngin's argument)")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  AddUpdateServiceFlags(*sub, state_, gray_);
  sub->add_option("--timeout", timeoutSeconds_,
                  "Seconds the whole command may take (waiting for the state database, the "
                  "check, the download)")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str()
      ->type_name("SECONDS");
  sub->footer(
      "Prints one line: same version, downloaded and stored version N, or what failed.\n"
      "Exit 0 for the first two, 1 otherwise. A later 'lumen-nlu parse' with the same\n"
      "--state starts from the stored copy (\"use remote config\" in the engine log).");
  return sub;
}

int UpdateCommand::Run(const GlobalOptions& global) {
  // One deadline for the whole command: the wait for a lock on the state
  // database (at the open, in InitEngin's read and in the store), the
  // update check and the download all end by it.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
  HostServices& services = HostServices::Create(
      ServiceOptions{state_, gray_, LockWait(Clock::duration::max(), deadline), deadline});
  std::optional<Outcome> outcome = StorageUnusable(services);
  if (!outcome) {
    const EngineLibrary library = StartEngine(global, config_, &services);
    outcome =
        Judge(services, *services.storage(), library.EngineVersion(), deadline, timeoutSeconds_);
  }
  // Whatever still runs past the deadline is cancelled before the exit.
  services.Shutdown(Clock::now());
  // The line holds outside text (the URL, libcurl's error text, the state
  // path): escaped, it stays one line whatever they hold.
  WriteResult(EscapeControlCharacters(outcome->line) + "\n");
  FlushResults();
  return outcome->code;
}

}  // namespace lumen::cli
