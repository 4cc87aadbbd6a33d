// The work one query may do, across all its stages.
//
// Each regex search and match is bounded on its own (steps, heap, time),
// but one query runs many of them, and loops of its own: the vocabulary
// walk, its tags, the tag combinations, a tagged query per combination.
// Each piece is small; their number is not. One budget covers the whole
// query, in two measures:
//  - steps, a deterministic count of the engine's own work (a trie step, a
//    tag, a character of a tagged query or of a text comparison, a rule
//    test), charged by the stages as they go;
//  - time, a wall-clock deadline over the regex matches, which PCRE2 does
//    not count for us across matches: a search past it stops at its next
//    attempt, a rule test past it is not started.
// Either runs out as an exception of the standard family, thrown inside the
// stage that was working, so the query fails as that stage fails (its
// error code, its line, the empty result). Compiling a rule on its first
// use is not charged: it has its own bounds (regex::SearchTimePause).
//
// A budget belongs to one query on one thread; its end trims the thread's
// regex state (regex::TrimThreadMatchState).
#ifndef LUMEN_COMMON_QUERY_BUDGET_H_
#define LUMEN_COMMON_QUERY_BUDGET_H_

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "regex/CompiledRegex.h"

namespace lumen {

class QueryBudgetExceeded : public std::runtime_error {
 public:
  QueryBudgetExceeded() : std::runtime_error("the query ran past its work budget") {}
};

class QueryBudget {
 public:
  // About 10^4 times what the largest query of the bundled data sets uses
  // (docs/reliability.md has the figures), and a few times what the
  // 100,000-character queries of the hostile tests need to be answered.
  static constexpr uint64_t kSteps = 100'000'000;
  // Over all the regex matches of the query, the tagger's pattern pass
  // (500 ms of its own) included.
  static constexpr std::chrono::milliseconds kTime{1000};

  explicit QueryBudget(uint64_t steps = kSteps, std::chrono::milliseconds time = kTime)
      : limit_(steps), remaining_(steps), deadline_(time) {}
  // The query is over: per-thread regex state left large by it shrinks.
  ~QueryBudget() { regex::TrimThreadMatchState(); }
  QueryBudget(const QueryBudget&) = delete;
  QueryBudget& operator=(const QueryBudget&) = delete;

  // Takes steps from the budget. Throws QueryBudgetExceeded when fewer are
  // left.
  void Charge(uint64_t steps) {
    if (steps > remaining_) {
      remaining_ = 0;
      throw QueryBudgetExceeded();
    }
    remaining_ -= steps;
  }

  uint64_t used() const { return limit_ - remaining_; }

 private:
  uint64_t limit_;
  uint64_t remaining_;
  regex::SearchTimeScope deadline_;
};

}  // namespace lumen

#endif  // LUMEN_COMMON_QUERY_BUDGET_H_
