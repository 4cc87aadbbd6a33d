// What the fuzz targets share: silencing the engine's log lines (they would
// cost more than the work under test, and libFuzzer reports on standard
// error), and a check that reports a broken property and aborts, so that
// libFuzzer and the replay runner both count it as a finding.
#ifndef LUMEN_FUZZ_FUZZ_SUPPORT_H_
#define LUMEN_FUZZ_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace lumen::fuzz {

// Standard output goes to /dev/null; the engine's standard-error lines are
// dropped at the stream. Sanitizer and libFuzzer reports write to file
// descriptor 2 directly and still show.
inline void SilenceEngineOutput() {
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  std::cerr.setstate(std::ios::badbit);
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace lumen::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::lumen::fuzz::Fail(__FILE__, __LINE__, #condition))

#endif  // LUMEN_FUZZ_FUZZ_SUPPORT_H_
