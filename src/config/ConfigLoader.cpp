#include "config/ConfigLoader.h"

#include "common/Log.h"
#include "config/ConfigJsonReader.h"
#include "config/LocalConfigFile.h"
#include "services/StoredConfig.h"

namespace lumen {

NluConfigPtr LoadNluConfig(const std::string& localPath) {
  NluConfigPtr remote;
  std::string stored;
  if (!ReadStoredConfig(stored)) {
    LogPrintf("remote config load failed");
  } else {
    remote = ParseConfigJson(stored);
  }
  if (remote) {
    LogPrintf("use remote config. version=%lld", static_cast<long long>(remote->version));
    return remote;
  }

  std::string text;
  if (!ReadLocalConfigFile(localPath, text)) {
    LogPrintf("local config load failed");
    return nullptr;
  }
  NluConfigPtr local = ParseConfigJson(text);
  if (!local) return nullptr;
  LogPrintf("use local config. version=%lld", static_cast<long long>(local->version));
  return local;
}

}  // namespace lumen
