/*
 * Keeps the name-to-service map and the holder counts under separate mutexes, so a thread waiting
 * for idle does not block service lookups.
 */
#include "host/ServiceManager.h"

namespace lumen::cli {

void InterfaceUse::Acquired() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++handedOut_;
  ++alive_;
}

void InterfaceUse::Released() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --alive_;
  }
  changed_.notify_all();
}

bool InterfaceUse::WaitUntilIdle(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without the handedOut_ test, a wait begun before the first holder exists would return true at
  // once, since alive_ starts at 0.
  return changed_.wait_until(lock, deadline, [this] { return handedOut_ > 0 && alive_ == 0; });
}

std::shared_ptr<cp::ServiceInterface> HostServiceManager::getService(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

void HostServiceManager::Add(const std::string& name,
                             std::shared_ptr<cp::ServiceInterface> service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_[name] = std::move(service);
}

}  // namespace lumen::cli
