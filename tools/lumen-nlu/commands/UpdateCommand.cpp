#include "commands/UpdateCommand.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <optional>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "commands/ServiceFlags.h"
#include "config/ConfigJsonReader.h"
#include "output/StandardStreams.h"
#include "services/ConfigUpdate.h"
#include "services/LogRedaction.h"
#include "services/PublishedConfig.h"
#include "services/StoredConfig.h"

namespace lumen::cli {

namespace {

using Clock = std::chrono::steady_clock;

// What update prints: one line, and the exit code that goes with it.
struct Outcome {
  int code;
  std::string line;
};

Outcome Failed(std::string line) { return {kExitFailed, "update failed: " + std::move(line)}; }

// Why the stored text would not serve the next start, or nothing when it
// does; the reader's own complaint goes to the engine log.
std::optional<int64_t> StoredVersion(const std::string& text) {
  NluConfigPtr config = ParseConfigJson(text);
  if (!config) return std::nullopt;
  return config->version;
}

Outcome Judge(HostServices& services, int64_t runningVersion, Clock::time_point deadline,
              int timeoutSeconds) {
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
    return Failed("the gray entry is not an object with an integer \"version\" and a string "
                  "\"url\"");
  }
  if (published->version == runningVersion) {
    return {kExitSuccess, "same version " + std::to_string(runningVersion) +
                              ": the running configuration is the published one, nothing "
                              "downloaded"};
  }
  const std::string from = " from " + RedactSecrets(published->url);
  const std::string what = "version " + std::to_string(published->version) + from;
  if (services.http().Requests() == 0) return Failed("no download of " + what + " was started");
  if (!services.http().WaitForTransfers(deadline)) {
    return Failed("download of " + what + ": " + timedOut + "; nothing stored");
  }
  const std::vector<CurlHttpService::Outcome> transfers = services.http().Outcomes();
  const CurlHttpService::Outcome& transfer = transfers.back();
  if (!transfer.success) {
    return Failed("download of " + what + ": " + transfer.error + "; nothing stored");
  }
  const std::optional<std::string> stored = services.storage().Read(kStoredConfigKey);
  if (!stored || *stored != transfer.body) {
    return Failed("downloaded " + what + " but the state database " + services.storage().path() +
                  " did not take it");
  }
  const std::optional<int64_t> storedVersion = StoredVersion(*stored);
  if (!storedVersion) {
    return Failed("downloaded and stored " + what +
                  ", but it is not a usable configuration: the next start falls back to the "
                  "local file");
  }
  std::string line = "downloaded and stored version " + std::to_string(*storedVersion) + from;
  if (*storedVersion != published->version) {
    line += " (published as version " + std::to_string(published->version) + ")";
  }
  line += " in " + services.storage().path() + "; the next start uses it";
  return {kExitSuccess, line};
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
                  "Seconds to wait for the check and the download before giving up")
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
  HostServices& services = HostServices::Create(ServiceOptions{state_, gray_});
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
  const EngineLibrary library = StartEngine(global, config_, &services);
  const Outcome outcome = Judge(services, library.EngineVersion(), deadline, timeoutSeconds_);
  // Whatever still runs past the deadline is cancelled before the exit.
  services.Shutdown(Clock::now());
  WriteResult(outcome.line + "\n");
  FlushResults();
  return outcome.code;
}

}  // namespace lumen::cli
