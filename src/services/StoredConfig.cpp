#include "services/StoredConfig.h"

#include <exception>
#include <memory>

#include "common/Log.h"
#include "services/HostFailure.h"
#include "services/ServiceLookup.h"

namespace lumen {

namespace {

// The key/value storage, or null after its message.
std::shared_ptr<cp::KvStorageInterface> GetKvStorage() {
  std::shared_ptr<cp::StorageServiceInterface> storage = GetStorageService();
  if (!storage) {
    LogPrintf("storage is null");
    return nullptr;
  }
  std::shared_ptr<cp::KvStorageInterface> kv = storage->getKvStorage();
  if (!kv) {
    LogPrintf("kv_storage is null");
    return nullptr;
  }
  return kv;
}

}  // namespace

bool ReadStoredConfig(std::string& text) {
  // The local file is still tried when the host's storage fails, so its
  // exceptions stop here.
  try {
    std::shared_ptr<cp::KvStorageInterface> kv = GetKvStorage();
    if (!kv) return false;
    text = kv->get(kStoredConfigKey);
  } catch (const std::exception& e) {
    ReportHostFailure("stored config read failed", e.what());
    return false;
  } catch (...) {
    ReportHostFailure("stored config read failed", "unknown error");
    return false;
  }
  return !text.empty();
}

bool WriteStoredConfig(const std::string& text) {
  try {
    std::shared_ptr<cp::KvStorageInterface> kv = GetKvStorage();
    if (!kv) return false;
    if (kv->set(kStoredConfigKey, text)) return true;
    LogErrorLine("stored config write failed: the key/value storage refused it");
    return false;
  } catch (const std::exception& e) {
    ReportHostFailure("stored config write failed", e.what());
  } catch (...) {
    ReportHostFailure("stored config write failed", "unknown error");
  }
  return false;
}

}  // namespace lumen
