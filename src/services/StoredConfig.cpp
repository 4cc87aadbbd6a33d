// Placeholder until host services land: there is never a stored copy.
#include "services/StoredConfig.h"

namespace lumen {

bool ReadStoredConfig(std::string&) { return false; }
bool WriteStoredConfig(const std::string&) { return false; }

}  // namespace lumen
