// Throughput with 1, 2, 4 and 8 threads calling Process at once on one
// engine: NluEngine::Process directly, and the exported Process through the
// global engine, its answer lines to /dev/null or to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "BenchSupport.h"
#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"

namespace lumen::bench {
namespace {

// One warmed-up engine per data set, shared by every thread.
std::shared_ptr<NluEngine> SharedEngine(const DataSet& set) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<NluEngine>> engines;
  std::lock_guard<std::mutex> lock(mutex);
  auto& engine = engines[set.name];
  if (!engine) {
    engine = BuildEngine(*set.config);
    for (const std::string& q : set.queries) {
      int32_t code = 0;
      benchmark::DoNotOptimize(engine->Process(q.c_str(), code));
    }
  }
  return engine;
}

void EngineThreads(benchmark::State& state, const char* name) {
  const DataSet& set = RealDataSet(name);
  std::shared_ptr<NluEngine> engine = SharedEngine(set);
  size_t i = static_cast<size_t>(state.thread_index()) * 101;
  for (auto _ : state) {
    int32_t code = 0;
    NluResult answer =
        ToNluResult(engine->Process(set.queries[i++ % set.queries.size()].c_str(), code));
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void ExportThreads(benchmark::State& state, const char* name) {
  const DataSet& set = RealDataSet(name);
  if (state.thread_index() == 0) InstallEngine(SharedEngine(set));
  size_t i = static_cast<size_t>(state.thread_index()) * 101;
  NluResult answer;
  for (auto _ : state) {
    ::Process(set.queries[i++ % set.queries.size()], answer);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The same with the answer lines going to a regular file, as a host that
// logs to disk has them: standard output is pointed at a temporary file
// for the run.
void ExportThreadsToFile(benchmark::State& state, const char* name) {
  static int saved = -1;
  if (state.thread_index() == 0) {
    char path[] = "/tmp/lumen-bench-XXXXXX";
    const int file = mkstemp(path);
    if (file >= 0) {
      std::fflush(stdout);
      saved = dup(STDOUT_FILENO);
      dup2(file, STDOUT_FILENO);
      close(file);
      unlink(path);
    }
  }
  ExportThreads(state, name);
  if (state.thread_index() == 0 && saved >= 0) {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* name : {"ha_zh-cn", "ha_en", "hwu64_en"}) {
    benchmark::RegisterBenchmark((std::string("threads_export_file/") + name).c_str(),
                                 [name](benchmark::State& s) { ExportThreadsToFile(s, name); })
        ->ThreadRange(1, 8)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("threads_engine/") + name).c_str(),
                                 [name](benchmark::State& s) { EngineThreads(s, name); })
        ->ThreadRange(1, 8)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("threads_export/") + name).c_str(),
                                 [name](benchmark::State& s) { ExportThreads(s, name); })
        ->ThreadRange(1, 8)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
}  // namespace lumen::bench
