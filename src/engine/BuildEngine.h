// Building an engine: from a parsed configuration, or from a host's BuildEngin record.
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
// text to be held wide is not UTF-8, or a vocabulary name, intent key or
// slot tag is not (the names ParseConfigJson judges the same way); slot
// names, intent names and variable keys are copied as they are.
NluConfig ConfigFromBuildRecord(const NluBuildConfig& record);

}  // namespace lumen

#endif  // LUMEN_ENGINE_BUILD_ENGINE_H_
