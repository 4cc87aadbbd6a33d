// Compiles an installed engine's rules on a thread of its own.
//
// A rule is compiled the first time a query reaches it, and that first
// query pays for it (tens of milliseconds on a large configuration). The
// warmer compiles every intent's rules soon after the engine is built, so
// that queries a moment after the start find them ready; a query that gets
// to a rule first compiles it as before, and the warmer then finds it done.
// It goes from the last intent back (queries ask intents in key order), all
// intents' rules first, then their joined rules (IntentRuleSet).
//
// Its policy: it compiles every rule when the engine holds at most
// kMaxWarmedRules rules that are not literal, and none when it holds more.
// Compiled with JIT, a rule keeps about 2.5 KB; a configuration of 100,000
// intents would thus keep hundreds of megabytes for rules that no query
// may ever reach. The build already knows which rules compile
// (CachedRule::Check), so the index across intents leaves out every intent
// a query cannot match, and a query compiles only the rules it reaches:
// on a large configuration, only the hot rules are ever compiled.
// Nothing is printed and no error is raised here: a rule that does not
// compile still fails exactly the queries that reach it.
//
// The thread stops when the warmer is destroyed (with its engine), after
// the intent it is compiling. A thread that finished its work first
// detaches itself, so that an engine kept to the end of the process (the
// global one is never destroyed) leaves no unjoined thread behind. A process may fork while it
// runs: the fork waits for the intent at hand, so that the child inherits no lock the thread held;
// the child, which has no warmer thread, compiles on first use.
#ifndef LUMEN_ENGINE_RULE_WARMER_H_
#define LUMEN_ENGINE_RULE_WARMER_H_

#include <pthread.h>
#include <sys/types.h>

#include <atomic>

#include "parser/RegexParser.h"

namespace lumen {

class RuleWarmer {
 public:
  // The most rules (not literal) an engine may hold for the warmer to
  // compile them: the bundled sets hold up to 9,327 rules of all kinds.
  static constexpr size_t kMaxWarmedRules = 16384;

  // Starts the thread over parser, which must outlive the warmer. When the
  // system refuses a thread, nothing is warmed: queries compile as before.
  explicit RuleWarmer(const RegexParser& parser);
  // Asks the thread to stop and waits for it; in a forked child, where the
  // thread does not exist, only forgets it.
  ~RuleWarmer();
  RuleWarmer(const RuleWarmer&) = delete;
  RuleWarmer& operator=(const RuleWarmer&) = delete;

  // True once every intent's rules are compiled (or the thread stopped or
  // never started).
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  static void* Main(void* self);
  void Run();
  void WarmAll();

  const RegexParser& parser_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  // Who releases the thread: the thread itself, detaching once its work is
  // done, or the destructor, joining it; whichever changes kRunning first.
  enum Release { kRunning, kDetached, kJoined };
  std::atomic<Release> release_{kRunning};
  pthread_t thread_{};
  bool started_ = false;
  pid_t owner_;  // the process that started the thread
};

}  // namespace lumen

#endif  // LUMEN_ENGINE_RULE_WARMER_H_
