// The process-wide holder of the host's service manager.
//
// Created on first use and never destroyed: the update thread and the
// download callbacks may still look services up while the process tears its
// static objects down. Safe to use from any thread; the mutex guards only
// the held pointer and is never held while the host's code runs.
#ifndef LUMEN_SERVICES_SERVICE_HOLDER_H_
#define LUMEN_SERVICES_SERVICE_HOLDER_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "cp/ServiceInterfaces.h"

namespace lumen {

using ServiceManagerPtr = std::shared_ptr<cp::ServiceManagerInterface>;

class ServiceHolder {
 public:
  // The one holder. Its creation happens exactly once, also when several
  // threads ask at the same time; should that fail, the process ends
  // (noexcept turns the failure into std::terminate).
  static ServiceHolder& Instance() noexcept;

  ServiceHolder(const ServiceHolder&) = delete;
  ServiceHolder& operator=(const ServiceHolder&) = delete;

  // Keeps the cp::ServiceManagerInterface at the address serviceManager,
  // taking one reference on it (addRef); the reference is given back
  // (release) when the last copy of the held pointer goes.
  // Returns true when this call attached the manager. Returns false for 0
  // and when a manager is already held: a manager is attached once per
  // process, and a refused manager has no reference taken.
  bool Attach(int64_t serviceManager);

  // A copy of the held manager; null until Attach succeeds.
  ServiceManagerPtr GetServiceManager();

 private:
  ServiceHolder() = default;

  std::mutex mutex_;
  ServiceManagerPtr manager_;
};

}  // namespace lumen

#endif  // LUMEN_SERVICES_SERVICE_HOLDER_H_
