// The four exports of CorvelLumenNlu.h as liblumen_nlu.so holds them.
//
// One copy of the engine per process: the core is linked into
// liblumen_nlu.so only, and libCorvelLumenNlu.so forwards its four exports
// to the functions in this table. So a host that loads both libraries (the
// exports for the stored copy and the update, the C interface for error
// codes and the trace) has one global engine, and lumen_installed_engine
// hands out the engine that InitEngin or BuildEngin installed.
//
// The table passes standard-library objects, so both libraries must come
// from one build: the symbol's name carries the project's version, and a
// pair that does not match fails when it is loaded, not when it is called.
#ifndef LUMEN_ENGINE_EXPORTS_TABLE_H_
#define LUMEN_ENGINE_EXPORTS_TABLE_H_

#include <cstdint>
#include <string>

#include "CorvelLumenNlu.h"

#define LUMEN_EXPORTS_TABLE_NAME_(major, minor, patch) \
  lumen_exports_table_v##major##_##minor##_##patch
#define LUMEN_EXPORTS_TABLE_NAME(major, minor, patch) LUMEN_EXPORTS_TABLE_NAME_(major, minor, patch)
#define LUMEN_EXPORTS_TABLE                                                          \
  LUMEN_EXPORTS_TABLE_NAME(LUMEN_PROJECT_VERSION_MAJOR, LUMEN_PROJECT_VERSION_MINOR, \
                           LUMEN_PROJECT_VERSION_PATCH)

struct LumenExportsTable {
  bool (*attachServiceManager)(int64_t serviceManager);
  void (*initEngin)(const std::string& configPath);
  void (*buildEngin)(const NluBuildConfig& config);
  void (*process)(const std::string& query, NluResult& result);
};

extern "C" LUMEN_NLU_EXPORT const LumenExportsTable* LUMEN_EXPORTS_TABLE(void);

#endif  // LUMEN_ENGINE_EXPORTS_TABLE_H_
