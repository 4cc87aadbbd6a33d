// The shared library, loaded the way any host loads it: dlopen, then the
// four exports looked up by name.
#ifndef LUMEN_NLU_HOST_ENGINE_LIBRARY_H_
#define LUMEN_NLU_HOST_ENGINE_LIBRARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"

namespace lumen::cli {

class EngineLibrary {
 public:
  // Loads explicitPath when it is not empty; otherwise the first library
  // found among DefaultLibraryPaths(). Throws ToolError (usage) naming
  // every place tried, or the missing export.
  // The library stays loaded until the process ends: the engine's update
  // thread and the download callbacks run its code at any time.
  static EngineLibrary Load(const std::string& explicitPath);

  bool AttachServiceManager(int64_t serviceManager) const { return attach_(serviceManager); }
  void InitEngin(const std::string& configPath) const { init_(configPath); }
  void BuildEngin(const NluBuildConfig& config) const { build_(config); }
  void Process(const std::string& query, NluResult& result) const { process_(query, result); }

  // True when an engine is installed: every query then gets an intent
  // (at least "unknown"); without one the answer is the empty result.
  // Asks the library one empty query.
  bool HasEngine() const;

  // The version of the installed engine (0 without one).
  int64_t EngineVersion() const;

  const std::string& path() const { return path_; }

 private:
  using AttachFn = bool (*)(int64_t);
  using InitFn = void (*)(const std::string&);
  using BuildFn = void (*)(const NluBuildConfig&);
  using ProcessFn = void (*)(const std::string&, NluResult&);

  EngineLibrary() = default;

  std::string path_;
  AttachFn attach_ = nullptr;
  InitFn init_ = nullptr;
  BuildFn build_ = nullptr;
  ProcessFn process_ = nullptr;
};

// Where the tool looks without --library, in order: next to the binary,
// the install's library directory relative to the binary, the build
// tree's lib/, the configured install directory, then the bare file name
// (the dynamic loader's own search path).
std::vector<std::string> DefaultLibraryPaths();

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_ENGINE_LIBRARY_H_
