// A compiled pattern of the regular-expression layer.
//
// Patterns are written in the dialects of the standard library's wide
// regular expressions (ECMAScript for vocabulary patterns, POSIX extended for
// intent rules), translated to explicit PCRE2 syntax and compiled with
// 32-bit code units (one unit per code point, no UTF mode).
//
// A CompiledRegex is immutable once built and safe for concurrent use by any
// number of threads; match data and JIT stacks are per thread.
#ifndef LUMEN_COMMON_REGEX_COMPILED_REGEX_H_
#define LUMEN_COMMON_REGEX_COMPILED_REGEX_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/WideString.h"
#include "regex/CaseFolding.h"
#include "regex/RegexError.h"

namespace lumen::regex {

struct MatchSpan {
  size_t start = 0;  // offset of the first matched unit
  size_t end = 0;    // offset one past the last matched unit
};

class CompiledRegex {
 public:
  // An ECMAScript pattern for searching (vocabulary patterns).
  // Throws RegexError when std::wregex would reject the pattern. Under
  // CaseMatching::kFolded it matches regardless of case (CaseFolding.h).
  static CompiledRegex CompileEcmaScript(WStringView pattern,
                                         CaseMatching caseMatching = CaseMatching::kExact);

  // A POSIX extended pattern that must match a whole text (intent rules).
  // Throws RegexError when std::wregex(extended) would reject the pattern.
  static CompiledRegex CompileExtendedFullMatch(WStringView pattern,
                                                CaseMatching caseMatching = CaseMatching::kExact);

  // Throws what CompileExtendedFullMatch(pattern, caseMatching) throws, and
  // nothing when it would compile: the same translation and compiler, but
  // without JIT and keeping nothing, so that knowing which rules compile
  // costs a fraction of compiling them.
  static void CheckExtendedFullMatch(WStringView pattern,
                                     CaseMatching caseMatching = CaseMatching::kExact);

  // Compiles text that is already in PCRE2 syntax. With fullMatch the
  // pattern must match the whole subject. Throws RegexError.
  static CompiledRegex CompilePcre2(WStringView pcre2Pattern, bool fullMatch);

  // Leftmost match in subject, which counts as a text of its own: ^ matches
  // at its start and \b sees no character before it. Returns false when
  // there is none. Throws RegexLimitError when the match runs past the
  // layer's limits.
  bool Search(WStringView subject, MatchSpan* match) const;

  // True when the pattern matches the whole subject. Throws RegexLimitError,
  // also before matching when the deadline of a SearchTimeScope has passed.
  // REQUIRES: compiled for full matching (CompileExtendedFullMatch or
  // CompilePcre2(..., true)); otherwise throws std::logic_error.
  bool FullMatch(WStringView subject) const;

  // The PCRE2 text the pattern was compiled from (for diagnostics).
  const WString& pcre2Pattern() const;

  CompiledRegex(CompiledRegex&&) noexcept;
  CompiledRegex& operator=(CompiledRegex&&) noexcept;
  ~CompiledRegex();

  // Compiled code is shared, never duplicated.
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;

 private:
  struct Impl;
  explicit CompiledRegex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Bounds the total time of every search the calling thread makes while the
// scope lives, for instance all the searches of one query, on top of each
// search's own budget: a search that runs past the scope's deadline throws
// RegexLimitError. Scopes nest; an inner one never extends an outer one.
class SearchTimeScope {
 public:
  explicit SearchTimeScope(std::chrono::milliseconds budget);
  ~SearchTimeScope();
  SearchTimeScope(const SearchTimeScope&) = delete;
  SearchTimeScope& operator=(const SearchTimeScope&) = delete;

 private:
  int64_t previousDeadline_;  // nanoseconds of the monotonic clock
};

// Gives back what the calling thread's match state holds beyond its
// starting size after heavy matching: the JIT stack, when some match since
// the last call had a long subject. Called at the end of each query; does
// nothing on a thread that has not matched.
void TrimThreadMatchState() noexcept;

// What the calling thread's match state holds, for diagnostics and tests.
struct ThreadMatchStats {
  size_t frameBytes;          // interpreter frames kept in the match data
  uint64_t jitStackRenewals;  // how often Trim made the JIT stack anew
};
ThreadMatchStats CurrentThreadMatchStats();

// Stops the clock of the enclosing scopes while it lives: their deadlines
// move later by the time it lived. Work that is not the query's own (a rule
// compiled on first use, or waiting for another thread to compile it) is
// thus not charged to the query. Full matches and searches inside it run
// without a scope deadline. Pauses nest.
class SearchTimePause {
 public:
  SearchTimePause();
  ~SearchTimePause();
  SearchTimePause(const SearchTimePause&) = delete;
  SearchTimePause& operator=(const SearchTimePause&) = delete;

 private:
  int64_t pausedDeadline_;  // nanoseconds of the monotonic clock
  int64_t start_;
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_COMPILED_REGEX_H_
