// The process-wide holder of the host's service manager.
#ifndef LUMEN_SERVICES_SERVICE_HOLDER_H_
#define LUMEN_SERVICES_SERVICE_HOLDER_H_

#include <cstdint>

namespace lumen {

class ServiceHolder {
 public:
  static ServiceHolder& Instance();

  // Keeps the manager at the given address. True when this call attached
  // it; false for 0 or when a manager is already held.
  bool Attach(int64_t serviceManager);

 private:
  ServiceHolder() = default;
};

}  // namespace lumen

#endif  // LUMEN_SERVICES_SERVICE_HOLDER_H_
