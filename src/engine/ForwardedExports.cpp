// libCorvelLumenNlu.so: the four exports, forwarded to the engine in
// liblumen_nlu.so (engine/ExportsTable.h says why). Each is one indirect
// call; what they print, throw and answer is the core's.
#include "CorvelLumenNlu.h"
#include "engine/ExportsTable.h"

namespace {

const LumenExportsTable& Table() {
  static const LumenExportsTable& table = *LUMEN_EXPORTS_TABLE();
  return table;
}

}  // namespace

extern "C" {

bool AttachServiceManager(int64_t serviceManager) {
  return Table().attachServiceManager(serviceManager);
}

void InitEngin(const std::string& configPath) { Table().initEngin(configPath); }

void BuildEngin(const NluBuildConfig& config) { Table().buildEngin(config); }

void Process(const std::string& query, NluResult& result) { Table().process(query, result); }

}  // extern "C"
