// Finding the host's services: by lookup name through the service manager,
// then the typed interface through the service. Every step prints one
// message (printf style, no line end), so that a host can follow which
// service was asked for and what came back.
//
// All functions are safe to call from any thread; each works on its own
// copy of the manager pointer.
#ifndef LUMEN_SERVICES_SERVICE_LOOKUP_H_
#define LUMEN_SERVICES_SERVICE_LOOKUP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/Log.h"
#include "cp/ServiceInterfaces.h"
#include "services/ServiceHolder.h"

namespace lumen {

// The name under which the service of interface T is registered, and under
// which the service offers T. Fixed texts rather than typeid(T).name(),
// which differs between compilers (GCC gives the mangled name).
template <typename T>
constexpr const char* LookupName() {
  return T::kLookupName;
}

// An address as the messages print it: a signed 64-bit number.
inline long long AddressForLog(const void* p) {
  return static_cast<long long>(reinterpret_cast<intptr_t>(p));
}

// The interface T of service, or null when the service does not offer it.
// Prints "GetInterfaceTemplate. tid=%lld, tname=%s" (T's type hash, taken
// as an unsigned word and printed as signed 64-bit, and T's lookup name).
// The result keeps the host's interface holder alive until its last copy
// goes. The holder's raw pointer is not tested: callers test the result.
// REQUIRES: service is not null.
template <typename T>
std::shared_ptr<T> GetInterfaceTemplate(const std::shared_ptr<cp::ServiceInterface>& service) {
  const uint64_t typeHash = typeid(T).hash_code();
  LogPrintf("GetInterfaceTemplate. tid=%lld, tname=%s", static_cast<long long>(typeHash),
            LookupName<T>());
  std::shared_ptr<cp::InterfaceHolder> holder = service->getInterface(LookupName<T>());
  if (!holder) return nullptr;
  auto* iface = static_cast<T*>(holder->get());
  return std::shared_ptr<T>(std::move(holder), iface);
}

// The interface T of the service registered under name, or null when there
// is no manager, no such service, or the service does not offer T.
// Prints "GetServiceFromServiceManager service_manager=%lld, name=%s,
// <T>name=%s", then "GetServiceFromServiceManager. service is null." or
// "GetServiceFromServiceManager. service=%lld." and the messages of
// GetInterfaceTemplate.
template <typename T>
std::shared_ptr<T> GetServiceFromServiceManager(ServiceManagerPtr manager,
                                                const std::string& name) {
  LogPrintf("GetServiceFromServiceManager service_manager=%lld, name=%s, <T>name=%s",
            AddressForLog(manager.get()), name.c_str(), LookupName<T>());
  std::shared_ptr<cp::ServiceInterface> service;
  if (manager) service = manager->getService(name);
  if (!service) {
    LogPrintf("GetServiceFromServiceManager. service is null.");
    return nullptr;
  }
  LogPrintf("GetServiceFromServiceManager. service=%lld.", AddressForLog(service.get()));
  return GetInterfaceTemplate<T>(service);
}

// The host's storage service through the held manager, or null.
std::shared_ptr<cp::StorageServiceInterface> GetStorageService();

}  // namespace lumen

#endif  // LUMEN_SERVICES_SERVICE_LOOKUP_H_
