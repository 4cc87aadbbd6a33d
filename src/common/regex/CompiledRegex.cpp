#include "common/regex/CompiledRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <string>

#include "common/Utf8.h"
#include "common/regex/Translate.h"

namespace lumen::regex {

namespace {

// Bounds on one match. PCRE2's defaults (10^7 steps, a 20 GB heap) would let
// one runaway pattern stall or exhaust the host.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

std::string Pcre2Message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return WideToUtf8(WStringView(reinterpret_cast<const WChar*>(buffer), static_cast<size_t>(n)));
}

// Per-thread match state: PCRE2 requires match data (and JIT stacks) not to
// be shared between threads; reusing them saves an allocation per match.
struct ThreadMatchState {
  pcre2_match_context* context = nullptr;
  pcre2_match_data* data = nullptr;

  ThreadMatchState() {
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
    data = pcre2_match_data_create(1, nullptr);
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

ThreadMatchState& MatchState() {
  thread_local ThreadMatchState state;
  return state;
}

}  // namespace

struct CompiledRegex::Impl {
  WString pcre2Pattern;
  pcre2_code* code = nullptr;
  ~Impl() { pcre2_code_free(code); }
};

CompiledRegex::CompiledRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledRegex::CompiledRegex(CompiledRegex&&) noexcept = default;
CompiledRegex& CompiledRegex::operator=(CompiledRegex&&) noexcept = default;
CompiledRegex::~CompiledRegex() = default;

const WString& CompiledRegex::pcre2Pattern() const { return impl_->pcre2Pattern; }

CompiledRegex CompiledRegex::CompileEcmaScript(WStringView pattern) {
  return CompilePcre2(TranslateEcmaScript(pattern), false);
}

CompiledRegex CompiledRegex::CompileExtendedFullMatch(WStringView pattern) {
  return CompilePcre2(TranslateExtended(pattern), true);
}

CompiledRegex CompiledRegex::CompilePcre2(WStringView pcre2Pattern, bool fullMatch) {
  auto impl = std::make_unique<Impl>();
  impl->pcre2Pattern.assign(pcre2Pattern);
  WString text;
  if (fullMatch) {
    text = U"(?:";
    text += pcre2Pattern;
    text += U")\\z";
  } else {
    text.assign(pcre2Pattern);
  }
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  const uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | (fullMatch ? PCRE2_ANCHORED : 0);
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                             &error, &offset, context);
  pcre2_compile_context_free(context);
  if (impl->code == nullptr) {
    throw RegexError(RegexErrorCode::kNull, "cannot compile: " + Pcre2Message(error));
  }
  // JIT is an optimisation only: a pattern it refuses still runs interpreted.
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
  return CompiledRegex(std::move(impl));
}

bool CompiledRegex::Search(WStringView subject, MatchSpan* match) const {
  ThreadMatchState& state = MatchState();
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), 0, 0, state.data, state.context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw RegexLimitError("regular-expression match failed: " + Pcre2Message(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
  match->start = ovector[0];
  match->end = ovector[1];
  return true;
}

bool CompiledRegex::FullMatch(WStringView subject) const {
  MatchSpan span;
  return Search(subject, &span);
}

}  // namespace lumen::regex
