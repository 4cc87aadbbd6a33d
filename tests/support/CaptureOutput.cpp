#include "support/CaptureOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

namespace lumen::testing {

CapturedOutput CaptureOutput(const std::function<void()>& fn) {
  std::fflush(stdout);
  std::cout.flush();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::cout.flush();
  std::cerr.flush();
  CapturedOutput captured;
  captured.out = ::testing::internal::GetCapturedStdout();
  captured.err = ::testing::internal::GetCapturedStderr();
  return captured;
}

}  // namespace lumen::testing
