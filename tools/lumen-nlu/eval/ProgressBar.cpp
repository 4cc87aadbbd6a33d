#include "eval/ProgressBar.h"

#include <cstdlib>
#include <string_view>

#include "output/StandardStreams.h"

namespace lumen::cli {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
// Overrides the quiet start, in milliseconds, so that a script (or a test)
// can see the bar without making the run long.
constexpr const char* kQuietStartVariable = "LUMEN_NLU_PROGRESS_DELAY_MS";
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr size_t kWidth = 30;

std::chrono::milliseconds QuietStart() {
  const char* text = std::getenv(kQuietStartVariable);
  if (text == nullptr || *text == '\0') return kQuietStart;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return kQuietStart;
  return std::chrono::milliseconds(value);
}

// A terminal that cannot move the cursor back (TERM=dumb: an editor's
// shell buffer, some CI logs) would show every redraw as more text.
bool TerminalRedraws() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

ProgressBar::ProgressBar(std::string label, size_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(MessagesAreTerminal() && TerminalRedraws() && total > 0),
      quietStart_(QuietStart()),
      start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  if (drawn_) Messages() << "\r\x1b[K" << std::flush;
}

void ProgressBar::Update(size_t done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < quietStart_ || (drawn_ && now - lastDraw_ < kRedrawEvery)) return;
  lastDraw_ = now;
  drawn_ = true;
  const size_t filled = done * kWidth / total_;
  std::string line = "\r" + label_ + " [";
  line.append(filled, '#');
  line.append(kWidth - filled, ' ');
  line += "] " + std::to_string(done) + "/" + std::to_string(total_);
  Messages() << line << std::flush;
}

}  // namespace lumen::cli
