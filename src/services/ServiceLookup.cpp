#include "services/ServiceLookup.h"

namespace lumen {

std::shared_ptr<cp::StorageServiceInterface> GetStorageService() {
  const std::string name = LookupName<cp::StorageServiceInterface>();
  return GetServiceFromServiceManager<cp::StorageServiceInterface>(
      ServiceHolder::Instance().GetServiceManager(), name);
}

}  // namespace lumen
