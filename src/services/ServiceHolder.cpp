// Placeholder until host services land: no manager is ever held.
#include "services/ServiceHolder.h"

namespace lumen {

ServiceHolder& ServiceHolder::Instance() {
  static auto* holder = new ServiceHolder();
  return *holder;
}

bool ServiceHolder::Attach(int64_t) { return false; }

}  // namespace lumen
