// The benchmark program's entry point. The engine prints its build lines
// and one line per answer on standard output, as a host sees them; here
// that output goes to /dev/null (it is still written, so its cost is
// measured) and the benchmark's own report goes to the original standard
// output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::cout.flush();
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  if (report < 0 || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
    std::perror("lumen_bench: cannot redirect standard output");
    return 1;
  }
  close(devNull);
  std::ofstream console("/proc/self/fd/" + std::to_string(report));

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::ConsoleReporter display;
  display.SetOutputStream(&console);
  display.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&display);
  benchmark::Shutdown();
  return 0;
}
