#include "host/StoredCopyNotice.h"

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "lumen_nlu.h"
#include "output/StandardStreams.h"
#include "support/ServiceKeys.h"

namespace lumen::cli {

namespace {

// The version of a configuration text as a start reads it; nothing when it
// is not a usable one.
std::optional<int64_t> VersionOf(const std::string& text) {
  int64_t version = 0;
  if (lumen_config_version(text.data(), text.size(), &version, nullptr) != LUMEN_OK) {
    return std::nullopt;
  }
  return version;
}

}  // namespace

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

void NoteStoredCopy(std::optional<int64_t> stored, const EngineLibrary& library,
                    HostServices* services, const std::string& configFile) {
  if (!stored || services == nullptr || services->storage() == nullptr ||
      *stored != library.EngineVersion()) {
    return;
  }
  std::optional<int64_t> file;
  try {
    file = VersionOf(ReadFileText(configFile));
  } catch (const ToolError&) {
    // Said as not usable below.
  }
  Message("answering from the stored copy in " + services->storage()->path() + " (version " +
          std::to_string(*stored) + "), not from --config " + configFile + " (" +
          (file ? "version " + std::to_string(*file) : "not a usable configuration") +
          "); 'lumen-nlu state clear' removes it");
}

}  // namespace lumen::cli
