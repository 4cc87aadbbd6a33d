#include "host/StatePath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/ToolError.h"

namespace lumen::cli {

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  throw ToolError("cannot find the home directory for the state database; use --state FILE");
}

}  // namespace

std::string DefaultStatePath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    base = std::filesystem::path(HomeDirectory()) / ".local" / "state";
  }
  return base / "lumen-nlu" / "state.db";
}

void CreateParentDirectories(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return;
  std::filesystem::path partial;
  for (const auto& part : parent) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    throw ToolError("cannot create the directory " + partial.string() + ": " +
                    std::strerror(errno));
  }
}

}  // namespace lumen::cli
