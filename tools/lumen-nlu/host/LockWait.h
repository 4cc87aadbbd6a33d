// How long the state database may wait for another process's lock.
//
// Another lumen-nlu may be writing the same file (an update storing a
// download holds the lock while it writes); waiting a little for it beats
// failing at once. But a lock that stays (a crashed or stuck process, a
// user's open transaction) must not hold the tool up: the wait has a
// budget for the storage's whole life, spent over all its calls, and a
// deadline after which it never waits. Once either is used up every busy
// call fails at once, so a locked database costs the budget once, not once
// per call.
//
// Not thread-safe: the storage calls it under its own mutex.
#ifndef LUMEN_NLU_HOST_LOCK_WAIT_H_
#define LUMEN_NLU_HOST_LOCK_WAIT_H_

#include <chrono>

namespace lumen::cli {

class LockWait {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits of at most budget in all, and none after deadline.
  explicit LockWait(Clock::duration budget, Clock::time_point deadline = Clock::time_point::max())
      : budget_(budget), deadline_(deadline) {}

  // Sleeps a short step and returns true when the caller may try again;
  // returns false at once when the budget or the deadline is used up.
  bool Wait();

  Clock::duration waited() const { return waited_; }

 private:
  Clock::duration budget_;
  Clock::time_point deadline_;
  Clock::duration waited_{0};
  int attempts_ = 0;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_LOCK_WAIT_H_
