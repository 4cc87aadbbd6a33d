// The table libCorvelLumenNlu.so forwards its four exports to (see
// ExportsTable.h). Compiled into liblumen_nlu.so, whose version script
// keeps the core's own exports local to it.
#include "engine/ExportsTable.h"

extern "C" const LumenExportsTable* LUMEN_EXPORTS_TABLE(void) {
  static constexpr LumenExportsTable kTable{&AttachServiceManager, &InitEngin, &BuildEngin,
                                            &Process};
  return &kTable;
}
