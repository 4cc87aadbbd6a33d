#ifndef LUMEN_ENGINE_BUILD_ENGINE_H_
#define LUMEN_ENGINE_BUILD_ENGINE_H_

#include "CorvelLumenNlu.h"
#include "config/NluConfig.h"
#include "engine/GlobalEngine.h"

namespace lumen {

// A fully initialised engine built from config.
std::shared_ptr<NluEngine> BuildEngineFromConfig(const NluConfig& config);

// The configuration a host-built record stands for (version 0), printing
// each regular-expression vocabulary name. Throws std::range_error when a
// text to be held wide is not UTF-8.
NluConfig ConfigFromBuildRecord(const NluBuildConfig& record);

}  // namespace lumen

#endif  // LUMEN_ENGINE_BUILD_ENGINE_H_
