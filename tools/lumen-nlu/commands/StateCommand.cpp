#include "commands/StateCommand.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "cli/ExitCodes.h"
#include "host/SqliteKvStorage.h"
#include "host/StatePath.h"
#include "lumen_nlu.h"
#include "output/JsonWriter.h"
#include "output/StandardStreams.h"
#include "support/ServiceKeys.h"

namespace lumen::cli {

namespace {

constexpr char kStateHelp[] =
    "The SQLite state database (default $XDG_STATE_HOME/lumen-nlu/state.db)";

// What the database holds: the stored copy, its version when it reads as a
// configuration, and the tool's record of the download that stored it.
struct StoredCopy {
  std::optional<std::string> text;
  std::optional<int64_t> version;  // nothing: not a usable configuration
  std::optional<SqliteKvStorage::Download> download;
};

StoredCopy Inspect(SqliteKvStorage& storage) {
  StoredCopy copy;
  copy.text = storage.Read(kStoredConfigKey);
  if (copy.text && !copy.text->empty()) {
    int64_t version = 0;
    if (lumen_config_version(copy.text->data(), copy.text->size(), &version, nullptr) == LUMEN_OK) {
      copy.version = version;
    }
  }
  std::optional<SqliteKvStorage::Download> download = storage.LastDownload();
  // The record is the stored copy's only while they agree: another host
  // (or parse's own update run) may have stored a copy since.
  if (download && copy.text && copy.version &&
      download->size == static_cast<int64_t>(copy.text->size()) &&
      download->version == *copy.version) {
    copy.download = std::move(download);
  }
  return copy;
}

std::string ShowText(const std::string& path, const StoredCopy& copy) {
  std::string out = "state database: " + path + "\n";
  if (!copy.text || copy.text->empty()) {
    return out + "stored copy:    none (a start uses the --config file)\n";
  }
  out += "stored copy:    ";
  out += copy.version ? "version " + std::to_string(*copy.version) + ", " : "";
  out += std::to_string(copy.text->size()) + " bytes";
  out += copy.version ? " (a start with services answers from it, not from --config)\n"
                      : ", not a usable configuration (a start falls back to --config)\n";
  if (copy.download) {
    out += "stored by:      lumen-nlu update at " + copy.download->storedAt + " from " +
           copy.download->url + "\n";
  } else {
    out += "stored by:      no record of the tool's own (another host or run stored it)\n";
  }
  return out;
}

std::string ShowJson(const std::string& path, const StoredCopy& copy) {
  JsonWriter json;
  json.BeginObject();
  json.Key("state").String(path);
  json.Key("stored");
  if (!copy.text || copy.text->empty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("version");
    copy.version ? json.Int(*copy.version) : json.Null();
    json.Key("size").Int(static_cast<int64_t>(copy.text->size()));
    json.Key("usable").Bool(copy.version.has_value());
    json.Key("download");
    if (copy.download) {
      json.BeginObject();
      json.Key("stored_at").String(copy.download->storedAt);
      json.Key("url").String(copy.download->url);
      json.EndObject();
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndObject();
  return json.text() + "\n";
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

CLI::App* StateCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "state", "Show or clear the stored configuration copy that parse prefers over --config");
  sub->require_subcommand(1);
  show_ = sub->add_subcommand("show", "The stored copy: version, size, and where it came from");
  show_->add_option("--state", state_, kStateHelp)->type_name("FILE");
  show_->add_flag("--json", json_, "Print one JSON object");
  clear_ = sub->add_subcommand(
      "clear", "Remove the stored copy, so that the next start uses the --config file");
  clear_->add_option("--state", state_, kStateHelp)->type_name("FILE");
  sub->footer(
      "The stored copy is what 'lumen-nlu update' (or any host's update) downloaded; a start\n"
      "with services (parse without --no-services) answers from it instead of --config.");
  return sub;
}

int StateCommand::Run(const GlobalOptions&) {
  const std::string path = state_.empty() ? DefaultStatePath() : state_;
  if (!Exists(path)) {
    // Looking makes no database.
    if (clear_->parsed()) {
      WriteResult("nothing stored in " + path + " (there is no such database)\n");
    } else {
      WriteResult(json_ ? ShowJson(path, StoredCopy{})
                        : "state database: " + path + " (none: nothing is stored)\n");
    }
    return kExitSuccess;
  }
  std::shared_ptr<SqliteKvStorage> storage =
      SqliteKvStorage::Open(path, LockWait(std::chrono::seconds(5)));
  const StoredCopy copy = Inspect(*storage);
  if (show_->parsed()) {
    WriteResult(json_ ? ShowJson(path, copy) : ShowText(path, copy));
    return kExitSuccess;
  }
  const bool had = storage->Erase(kStoredConfigKey);
  storage->ForgetDownload();
  if (!had) {
    WriteResult("nothing stored in " + path + "\n");
  } else {
    WriteResult(
        "removed the stored copy" +
        (copy.version ? " (version " + std::to_string(*copy.version) + ")" : std::string()) +
        " from " + path + "; the next start uses the --config file\n");
  }
  return kExitSuccess;
}

}  // namespace lumen::cli
