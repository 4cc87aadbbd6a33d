#include "services/ServiceHolder.h"

#include <cstdint>
#include <utility>

namespace lumen {

ServiceHolder& ServiceHolder::Instance() noexcept {
  static ServiceHolder* const holder = new ServiceHolder();
  return *holder;
}

bool ServiceHolder::Attach(int64_t serviceManager) {
  if (serviceManager == 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (manager_) return false;
  }
  auto* raw = reinterpret_cast<cp::ServiceManagerInterface*>(
      static_cast<uintptr_t>(static_cast<uint64_t>(serviceManager)));
  // addRef runs without the mutex: the host's code is never called under it.
  raw->addRef();
  // Should the shared pointer's control block fail to allocate, the
  // constructor runs the deleter, which gives the reference back at once.
  ServiceManagerPtr wrapped(raw, cp::SharedPtrReleaseDeleter());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Two hosts' threads racing to attach: the first to store wins, and the
    // loser's reference is given back below, outside the lock.
    if (!manager_) {
      manager_ = std::move(wrapped);
      return true;
    }
  }
  return false;
}

ServiceManagerPtr ServiceHolder::GetServiceManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  return manager_;
}

}  // namespace lumen
