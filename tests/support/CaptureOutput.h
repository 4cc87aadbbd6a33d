// Captures what the engine writes to the standard streams during a call, at
// the file-descriptor level, so printf and iostream output both land here.
#ifndef LUMEN_TESTS_SUPPORT_CAPTURE_OUTPUT_H_
#define LUMEN_TESTS_SUPPORT_CAPTURE_OUTPUT_H_

#include <functional>
#include <string>

namespace lumen::testing {

struct CapturedOutput {
  std::string out;
  std::string err;
};

// Runs fn with standard output and standard error redirected, and returns
// both texts.
CapturedOutput CaptureOutput(const std::function<void()>& fn);

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SUPPORT_CAPTURE_OUTPUT_H_
