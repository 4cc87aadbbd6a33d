// The one process-wide engine.
//
// Published atomically: a query reads the pointer once and completes on the
// engine it got, even when another thread installs a new one meanwhile. A
// replaced engine is released when the last query running on it ends.
#ifndef LUMEN_ENGINE_GLOBAL_ENGINE_H_
#define LUMEN_ENGINE_GLOBAL_ENGINE_H_

#include <memory>

#include "engine/NluEngine.h"

namespace lumen {

using EnginePtr = std::shared_ptr<const NluEngine>;

// The installed engine; null before the first successful build.
EnginePtr CurrentEngine();

// Installs a fully built engine.
void InstallEngine(EnginePtr engine);

}  // namespace lumen

#endif  // LUMEN_ENGINE_GLOBAL_ENGINE_H_
