#include "engine/RuleWarmer.h"

#include <unistd.h>

#include <exception>
#include <mutex>

namespace lumen {

namespace {

// Held by a warmer thread while it compiles one intent's rules, and by a
// forking thread from just before the fork until just after it in both
// processes: a fork never copies a lock that a warmer holds midway.
std::mutex& WarmingGuard() {
  static auto* guard = new std::mutex();  // never destroyed: see GlobalEngine
  return *guard;
}

void RegisterForkHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)pthread_atfork([] { WarmingGuard().lock(); }, [] { WarmingGuard().unlock(); },
                         [] { WarmingGuard().unlock(); });
  });
}

}  // namespace

RuleWarmer::RuleWarmer(const RegexParser& parser) : parser_(parser), owner_(::getpid()) {
  RegisterForkHandlers();
  started_ = pthread_create(&thread_, nullptr, &RuleWarmer::Main, this) == 0;
  if (!started_) done_.store(true, std::memory_order_release);
}

RuleWarmer::~RuleWarmer() {
  stop_.store(true, std::memory_order_release);
  if (!started_ || ::getpid() != owner_) return;
  Release running = kRunning;
  if (release_.compare_exchange_strong(running, kJoined, std::memory_order_acq_rel)) {
    (void)pthread_join(thread_, nullptr);
  }
  // Otherwise the thread detached itself and touches nothing of this any
  // more.
}

// A query asks the intents that fit it in key order, so the warmer works
// from the last intent back: it meets a query once instead of trailing it
// through the same intents, and the first queries compile only what lies
// before the meeting point. First every intent's rules, which every
// question needs; then the joined rules, which only a text that many rules
// may match needs.
void RuleWarmer::WarmAll() {
  if (parser_.compiledRuleCount() > kMaxWarmedRules) return;
  for (const bool joined : {false, true}) {
    for (uint32_t intent = parser_.intentCount(); intent-- > 0;) {
      if (stop_.load(std::memory_order_acquire)) return;
      const std::lock_guard<std::mutex> guard(WarmingGuard());
      if (joined) {
        parser_.WarmIntent(intent);
      } else {
        parser_.WarmIntentRules(intent);
      }
    }
  }
}

void* RuleWarmer::Main(void* self) {
  static_cast<RuleWarmer*>(self)->Run();
  return nullptr;
}

void RuleWarmer::Run() {
  try {
    WarmAll();
  } catch (const std::exception&) {
    // Memory: what is not compiled now is compiled on first use.
  }
  done_.store(true, std::memory_order_release);
  Release running = kRunning;
  if (release_.compare_exchange_strong(running, kDetached, std::memory_order_acq_rel)) {
    // The last touch of this: the destructor may free it from here on.
    (void)pthread_detach(pthread_self());
  }
}

}  // namespace lumen
