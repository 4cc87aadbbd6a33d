/*
 * Finds the NLU shared library, opens it with dlopen and binds its four exports to typed function
 * pointers. Load walks the candidate paths in order, gathers the loader's message for each one
 * that fails, and returns an object for the first that opens. Later calls go straight through the
 * pointers set there, without another lookup or null check.
 */
#include "host/EngineLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "cli/ToolError.h"

namespace lumen::cli {

namespace {

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length; on
  // failure the current directory stands in.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
}

template <typename Fn>
Fn Export(void* handle, const char* name, const std::string& path) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    throw ToolError(path + " is not the Corvel Lumen NLU library: it has no export " + name);
  }
  // Fn must match the export's real signature, since the cast checks nothing.
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace

std::vector<std::string> DefaultLibraryPaths() {
  const std::string file = LUMEN_NLU_LIBRARY_FILE;
  const std::filesystem::path dir = ExecutableDirectory();
  std::vector<std::string> paths = {
      dir / file,
      (dir / LUMEN_NLU_RELATIVE_LIBDIR / file).lexically_normal(),
      (dir / ".." / "lib" / file).lexically_normal(),
      std::filesystem::path(LUMEN_NLU_INSTALL_LIBDIR) / file,
      file,
  };
  // Drops repeats but keeps the first occurrence, so the search order holds and the error text
  // lists each place once.
  std::vector<std::string> unique;
  for (const std::string& p : paths) {
    bool seen = false;
    for (const std::string& u : unique) seen = seen || u == p;
    if (!seen) unique.push_back(p);
  }
  return unique;
}

EngineLibrary EngineLibrary::Load(const std::string& explicitPath) {
  const std::vector<std::string> candidates =
      explicitPath.empty() ? DefaultLibraryPaths() : std::vector<std::string>{explicitPath};
  std::string errors;
  for (const std::string& path : candidates) {
    // A bare file name makes dlopen search the loader's path: right for the
    // last default, but an explicit --library names a file here.
    const std::string name =
        !explicitPath.empty() && path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      errors += "\n  " + path + ": " + (why != nullptr ? why : "not loadable");
      continue;
    }
    EngineLibrary library;
    library.path_ = path;
    // A file that opens but lacks an export ends the search here: Export throws, and later
    // candidates are not tried.
    library.attach_ = Export<AttachFn>(handle, "AttachServiceManager", path);
    library.init_ = Export<InitFn>(handle, "InitEngin", path);
    library.build_ = Export<BuildFn>(handle, "BuildEngin", path);
    library.process_ = Export<ProcessFn>(handle, "Process", path);
    return library;
  }
  throw ToolError("cannot load the Corvel Lumen NLU library (use --library PATH); tried:" + errors);
}

bool EngineLibrary::HasEngine() const {
  NluResult probe;
  Process("", probe);
  return !probe.intent.empty();
}

int64_t EngineLibrary::EngineVersion() const {
  NluResult probe;
  Process("", probe);
  return probe.version;
}

}  // namespace lumen::cli
