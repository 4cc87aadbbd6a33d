// The table libCorvelLumenNlu.so forwards its four exports to (see
// engine/ExportsTable.h). The functions are the core's own exports, local
// to this library by its version script.
#include "engine/ExportsTable.h"

extern "C" const LumenExportsTable* LUMEN_EXPORTS_TABLE(void) {
  static constexpr LumenExportsTable kTable{&AttachServiceManager, &InitEngin, &BuildEngin,
                                            &Process};
  return &kTable;
}
