// A progress bar on the tool's message stream, for long runs at a
// terminal: nothing is drawn when the stream is not a terminal or TERM is
// "dumb", nor before the run has lasted a moment (a short run shows nothing
// at all; the environment variable LUMEN_NLU_PROGRESS_DELAY_MS changes that
// moment), and the line is redrawn at most a few times a second.
#ifndef LUMEN_NLU_EVAL_PROGRESS_BAR_H_
#define LUMEN_NLU_EVAL_PROGRESS_BAR_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace lumen::cli {

class ProgressBar {
 public:
  ProgressBar(std::string label, size_t total);
  // Clears the line when anything was drawn.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(size_t done);

 private:
  using Clock = std::chrono::steady_clock;
  std::string label_;
  size_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::milliseconds quietStart_;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_PROGRESS_BAR_H_
