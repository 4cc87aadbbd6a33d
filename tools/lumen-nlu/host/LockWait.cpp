#include "host/LockWait.h"

#include <algorithm>
#include <thread>

namespace lumen::cli {

bool LockWait::Wait() {
  using std::chrono::milliseconds;
  const Clock::time_point now = Clock::now();
  if (now >= deadline_ || waited_ >= budget_) return false;
  // Short steps first, since most locks are a writer's commit of a few
  // milliseconds; then steps of 50 ms, which cost nothing while waiting
  // on a long write.
  const Clock::duration step =
      std::min<Clock::duration>({milliseconds(std::min(1 << std::min(attempts_, 6), 50)),
                                 budget_ - waited_, deadline_ - now});
  ++attempts_;
  std::this_thread::sleep_for(step);
  waited_ += Clock::now() - now;
  return true;
}

}  // namespace lumen::cli
