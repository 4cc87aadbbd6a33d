// Placeholder until host services land: no update thread is started.
#include "services/ConfigUpdate.h"

namespace lumen {

void StartConfigUpdateThread(int64_t) {}

}  // namespace lumen
