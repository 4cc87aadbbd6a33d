#include "regex/CompiledRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "common/Utf8.h"
#include "regex/Translate.h"

namespace lumen::regex {

namespace {

// Bounds on one match attempt. PCRE2's defaults (10^7 steps, a 20 GB heap)
// would let one runaway pattern stall or exhaust the host; 10^6 steps stop
// a catastrophic pattern within tens of milliseconds interpreted, a few
// with JIT.
constexpr uint32_t kMatchLimit = 1'000'000;
// Interpreter frames (the JIT uses its own stack instead).
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT stack grows on demand up to this size; 8 MiB already covers a
// 200,000-character subject for (a|b)*c?, the default 32 KiB fails at
// 10,000. Only the pages actually touched are backed by memory.
constexpr size_t kJitStackStartBytes = 32 * 1024;
constexpr size_t kJitStackMaxBytes = 16 * 1024 * 1024;
// Interpreter frames kept in a thread's match data between matches; more
// than this (left by one heavy match) is given back.
constexpr size_t kRetainedHeapBytes = 1024 * 1024;
// The JIT stack's pages stay backed once touched, and PCRE2 tells nothing
// of how deep a match went. A match on a subject this long may have used
// more than a megabyte of it (the JIT takes tens of bytes per character on
// a backtracking pattern), so after a query that matched one the stack is
// made anew (TrimThreadMatchState), leaving an idle thread with its first
// 32 KiB. Once per query, not per match: a long query makes a search per
// tag, each on the rest of the query.
constexpr size_t kJitStackRenewSubject = 16 * 1024;
// PCRE2's match limit restarts at every start position of an unanchored
// search, so one search may cost (start positions) x kMatchLimit steps:
// minutes for a 200,000-character subject. PCRE2 reports no step count
// across attempts, so the total is bounded in time instead: every search
// gets a budget, checked by a callout at the start of each match attempt.
// A search thus ends within the budget plus one attempt (itself bounded by
// kMatchLimit) plus the clock's resolution. The budget is about 10^5 times
// what a typical vocabulary search costs, so only a runaway pattern and
// query reach it; near the edge the outcome depends on the machine's load,
// which is the price of a bound PCRE2 can enforce (see docs/patterns.md).
constexpr std::chrono::milliseconds kSearchBudget{100};
// Above the translators' own nesting cap, with room for the wrappers added
// here, so their output always fits.
constexpr uint32_t kParensNestLimit = kMaxNesting + 10;

// Marks the start of every match attempt of a search pattern; the group
// keeps it in front of every alternative.
constexpr char32_t kAttemptCalloutOpen[] = U"(?C1)(?:";

std::string Pcre2Message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return WideToUtf8(WStringView(reinterpret_cast<const WChar*>(buffer), static_cast<size_t>(n)));
}

// The allocator behind each thread's match data, counting what is live so
// that an oversized frame store can be released.
struct HeapCounter {
  size_t liveBytes = 0;
};

// Each block carries its size in front, aligned like malloc's result.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* CountingMalloc(size_t size, void* data) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  static_cast<HeapCounter*>(data)->liveBytes += size;
  return block + kBlockHeader;
}

void CountingFree(void* pointer, void* data) {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  static_cast<HeapCounter*>(data)->liveBytes -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

// A monotonic clock read once per match attempt. The coarse clock (a few
// milliseconds of resolution, ample for the budget) costs a fraction of the
// precise one, which would add a third to a typical search.
using Nanoseconds = std::chrono::nanoseconds;

Nanoseconds MonotonicNow() {
#if defined(CLOCK_MONOTONIC_COARSE)
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
#else
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
#endif
}

struct SearchBudget {
  Nanoseconds deadline{0};
};

// The deadline of the innermost SearchTimeScope on this thread.
thread_local Nanoseconds scopeDeadline = Nanoseconds::max();

int CheckBudget(pcre2_callout_block*, void* data) {
  const auto* budget = static_cast<const SearchBudget*>(data);
  return MonotonicNow() > budget->deadline ? PCRE2_ERROR_CALLOUT : 0;
}

// Per-thread match state. PCRE2 requires match data and JIT stacks not to
// be shared between threads; reusing them keeps matching free of
// allocation once a thread has warmed up.
class ThreadMatchState {
 public:
  ThreadMatchState() {
    general_ = pcre2_general_context_create(CountingMalloc, CountingFree, &heap_);
    context_ = pcre2_match_context_create(nullptr);
    data_ = pcre2_match_data_create(1, general_);
    if (general_ == nullptr || context_ == nullptr || data_ == nullptr) throw std::bad_alloc();
    pcre2_set_callout(context_, CheckBudget, &budget_);
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    // Without a stack of its own the JIT uses 32 KiB of the machine stack
    // and fails early on long subjects; the retry below still copes.
    jitStack_ = pcre2_jit_stack_create(kJitStackStartBytes, kJitStackMaxBytes, nullptr);
    if (jitStack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jitStack_);
    pcre2_match_context_free(context_);
    pcre2_general_context_free(general_);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;

  // Runs one match; returns PCRE2's result code. A search pattern stops
  // with PCRE2_ERROR_CALLOUT once it runs past kSearchBudget (a full-match
  // pattern has a single attempt, bounded by the match limit already).
  int Match(const pcre2_code* code, WStringView subject) {
    budget_.deadline = std::min(MonotonicNow() + kSearchBudget, scopeDeadline);
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code, units, subject.size(), 0, 0, data_, context_);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The interpreter keeps its frames on the heap, bounded by the heap
      // limit instead of the stack.
      rc = pcre2_match(code, units, subject.size(), 0, PCRE2_NO_JIT, data_, context_);
    }
    if (heap_.liveBytes > kRetainedHeapBytes) ReleaseFrames();
    longestSubject_ = std::max(longestSubject_, subject.size());
    return rc;
  }

  const PCRE2_SIZE* Ovector() const { return pcre2_get_ovector_pointer(data_); }

  void Trim() {
    if (longestSubject_ >= kJitStackRenewSubject) RenewJitStack();
    longestSubject_ = 0;
  }

  ThreadMatchStats Stats() const { return ThreadMatchStats{heap_.liveBytes, renewals_}; }

 private:
  void ReleaseFrames() {
    pcre2_match_data* fresh = pcre2_match_data_create(1, general_);
    if (fresh == nullptr) return;  // keep the old one; it still works
    const PCRE2_SIZE* from = pcre2_get_ovector_pointer(data_);
    PCRE2_SIZE* to = pcre2_get_ovector_pointer(fresh);
    to[0] = from[0];
    to[1] = from[1];
    pcre2_match_data_free(data_);
    data_ = fresh;
  }

  void RenewJitStack() {
    pcre2_jit_stack* fresh =
        pcre2_jit_stack_create(kJitStackStartBytes, kJitStackMaxBytes, nullptr);
    if (fresh == nullptr) return;  // keep the old one
    pcre2_jit_stack_assign(context_, nullptr, fresh);
    pcre2_jit_stack_free(jitStack_);
    jitStack_ = fresh;
    ++renewals_;
  }

  HeapCounter heap_;
  SearchBudget budget_;
  size_t longestSubject_ = 0;  // since the last Trim
  uint64_t renewals_ = 0;
  pcre2_general_context* general_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_jit_stack* jitStack_ = nullptr;
};

// Set once the calling thread's state exists: trimming a thread that never
// matched must not create (and allocate) its state.
thread_local bool matchStateExists = false;

ThreadMatchState& MatchState() {
  thread_local ThreadMatchState state;
  matchStateExists = true;
  return state;
}

RegexErrorCode CompileErrorCategory(int error) {
  switch (error) {
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_TOO_MANY_CAPTURES: return RegexErrorCode::kSpace;
    default: return RegexErrorCode::kNull;
  }
}

// PCRE2 10.42 takes the first code unit of a leading positive lookahead for
// one the match consumes: (?=a)b*a gets minimum length 2, so it misses the
// match in "a" (and (?=天)1*天 misses it in "天气"). Its start-of-match
// optimisations, a speed-up only, are therefore left off for any pattern
// with a positive lookahead (a negative one yields no first code unit).
// The translators write literal parentheses as \x{...}, so "(?=" in their
// output is always a lookahead.
bool HasPositiveLookahead(WStringView pcre2Pattern) {
  return pcre2Pattern.find(U"(?=") != WStringView::npos;
}

}  // namespace

SearchTimeScope::SearchTimeScope(std::chrono::milliseconds budget)
    : previousDeadline_(scopeDeadline.count()) {
  scopeDeadline = std::min(scopeDeadline, MonotonicNow() + budget);
}

SearchTimeScope::~SearchTimeScope() { scopeDeadline = Nanoseconds(previousDeadline_); }

void TrimThreadMatchState() noexcept {
  if (matchStateExists) MatchState().Trim();
}

ThreadMatchStats CurrentThreadMatchStats() { return MatchState().Stats(); }

SearchTimePause::SearchTimePause()
    : pausedDeadline_(scopeDeadline.count()), start_(MonotonicNow().count()) {
  scopeDeadline = Nanoseconds::max();
}

SearchTimePause::~SearchTimePause() {
  const Nanoseconds paused(pausedDeadline_);
  if (paused == Nanoseconds::max()) {
    scopeDeadline = paused;
    return;
  }
  const Nanoseconds elapsed = MonotonicNow() - Nanoseconds(start_);
  scopeDeadline = paused > Nanoseconds::max() - elapsed ? Nanoseconds::max() : paused + elapsed;
}

struct CompiledRegex::Impl {
  WString pcre2Pattern;
  pcre2_code* code = nullptr;
  bool fullMatch = false;
  ~Impl() { pcre2_code_free(code); }
};

CompiledRegex::CompiledRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledRegex::CompiledRegex(CompiledRegex&&) noexcept = default;
CompiledRegex& CompiledRegex::operator=(CompiledRegex&&) noexcept = default;
CompiledRegex::~CompiledRegex() = default;

const WString& CompiledRegex::pcre2Pattern() const { return impl_->pcre2Pattern; }

CompiledRegex CompiledRegex::CompileEcmaScript(WStringView pattern, CaseMatching caseMatching) {
  return CompilePcre2(TranslateEcmaScript(pattern, caseMatching), false);
}

CompiledRegex CompiledRegex::CompileExtendedFullMatch(WStringView pattern,
                                                      CaseMatching caseMatching) {
  return CompilePcre2(TranslateExtended(pattern, caseMatching), true);
}

namespace {

// PCRE2's compiled code for translated text (anchored for a full match, a
// callout before every attempt for a search), without JIT. Throws
// RegexError.
pcre2_code* CompileCode(WStringView pcre2Pattern, bool fullMatch) {
  WString text;
  if (fullMatch) {
    // Anchored at compile time: the JIT does not support anchoring per match.
    text = U"(?:";
    text += pcre2Pattern;
    text += U")\\z";
  } else {
    text = kAttemptCalloutOpen;
    text += pcre2Pattern;
    text += U')';
  }
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw std::bad_alloc();
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  pcre2_set_parens_nest_limit(context, kParensNestLimit);
  const uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C |
                           (fullMatch ? PCRE2_ANCHORED : 0) |
                           (HasPositiveLookahead(pcre2Pattern) ? PCRE2_NO_START_OPTIMIZE : 0);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                                   &error, &offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    throw RegexError(CompileErrorCategory(error), "cannot compile: " + Pcre2Message(error));
  }
  return code;
}

}  // namespace

CompiledRegex CompiledRegex::CompilePcre2(WStringView pcre2Pattern, bool fullMatch) {
  auto impl = std::make_unique<Impl>();
  impl->pcre2Pattern.assign(pcre2Pattern);
  impl->fullMatch = fullMatch;
  impl->code = CompileCode(pcre2Pattern, fullMatch);
  // JIT is an optimisation only: a pattern it refuses still runs interpreted.
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
  return CompiledRegex(std::move(impl));
}

void CompiledRegex::CheckExtendedFullMatch(WStringView pattern, CaseMatching caseMatching) {
  pcre2_code_free(CompileCode(TranslateExtended(pattern, caseMatching), true));
}

bool CompiledRegex::Search(WStringView subject, MatchSpan* match) const {
  ThreadMatchState& state = MatchState();
  const int rc = state.Match(impl_->code, subject);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) {
    switch (rc) {
      case PCRE2_ERROR_CALLOUT:
        throw RegexLimitError("regular-expression search ran past its time budget");
      case PCRE2_ERROR_JIT_STACKLIMIT:
      case PCRE2_ERROR_MATCHLIMIT:
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_NOMEMORY:
        throw RegexLimitError("regular-expression match ran past its limits: " + Pcre2Message(rc));
      default: throw std::runtime_error("regular-expression match failed: " + Pcre2Message(rc));
    }
  }
  // rc == 0 only says the one-pair ovector had no room for the groups; the
  // whole match is still in pair 0.
  const PCRE2_SIZE* ovector = state.Ovector();
  match->start = ovector[0];
  match->end = ovector[1];
  return true;
}

bool CompiledRegex::FullMatch(WStringView subject) const {
  // A search pattern's leftmost match may be shorter than a whole-subject
  // match it also has; only a pattern compiled anchored answers this.
  if (!impl_->fullMatch) throw std::logic_error("FullMatch on a pattern compiled for searching");
  // One full match is a single attempt, bounded by the match limit; the
  // deadline of a whole query is checked before each one.
  if (scopeDeadline != Nanoseconds::max() && MonotonicNow() > scopeDeadline) {
    throw RegexLimitError("regular-expression match past the query's time budget");
  }
  MatchSpan span;
  return Search(subject, &span);
}

}  // namespace lumen::regex
