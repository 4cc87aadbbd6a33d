// What sentence templates cost, through the C interface as a host calls it:
// the warm latency of lumen_engine_parse_with_context on the Home Assistant
// en test sentences with their contexts, the build, and the resident memory
// the built engine adds, for the imported configuration of data/
// (bench/data/README.md says where the queries come from).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "lumen_nlu.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Query {
  std::string text;
  std::string context;  // JSON
};

// The queries file: one {"query": ..., "context": {...}} a line.
std::vector<Query> ReadQueries(const std::string& path) {
  std::vector<Query> out;
  std::istringstream lines(FileText(path));
  std::string line;
  while (std::getline(lines, line)) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("query")) continue;
    Query q;
    q.text = doc["query"].GetString();
    rapidjson::StringBuffer context;
    rapidjson::Writer<rapidjson::StringBuffer> writer(context);
    if (doc.HasMember("context")) {
      doc["context"].Accept(writer);
      q.context = context.GetString();
    } else {
      q.context = "{}";
    }
    out.push_back(std::move(q));
  }
  return out;
}

const std::string kDir = LUMEN_BENCH_DATA_DIR;
// The imported English configuration as data/ ships it (data/README.md).
const std::string kConfig = std::string(LUMEN_REAL_DATA_DIR) + "/ha-intents-en.config.json";

lumen_engine* Build(const std::string& config) {
  lumen_engine* engine = nullptr;
  lumen_error* error = nullptr;
  const lumen_build_options options{};
  if (lumen_engine_from_json(config.data(), config.size(), &options, &engine, &error) != LUMEN_OK) {
    const std::string message = lumen_error_message(error);
    lumen_error_free(error);
    throw std::runtime_error(message);
  }
  return engine;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

void TemplateLatency(benchmark::State& state) {
  const std::string config = FileText(kConfig);
  const std::vector<Query> queries = ReadQueries(kDir + "/ha_en_templates.queries.jsonl");
  lumen_engine* engine = Build(config);
  const auto ask = [&](const Query& q) {
    lumen_result* result = nullptr;
    lumen_error* error = nullptr;
    (void)lumen_engine_parse_with_context(engine, q.text.c_str(), q.context.c_str(), &result,
                                          &error);
    benchmark::DoNotOptimize(result);
    lumen_result_free(result);
    lumen_error_free(error);
  };
  for (const Query& q : queries) ask(q);  // warm
  LatencySamples samples;
  size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries[i++ % queries.size()];
    const auto start = Clock::now();
    ask(q);
    samples.Add(static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
  }
  state.counters["median_us"] = samples.Quantile(0.5) / 1000;
  state.counters["p99_us"] = samples.Quantile(0.99) / 1000;
  state.counters["queries_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  lumen_engine_release(engine);
}

// One build per iteration; the resident memory it adds is that of the
// first, measured before anything else of the engine's is touched.
void TemplateBuild(benchmark::State& state) {
  const std::string config = FileText(kConfig);
  double added = -1;
  for (auto _ : state) {
    const size_t before = ResidentBytes();
    lumen_engine* engine = Build(config);
    if (added < 0) added = static_cast<double>(ResidentBytes() - before);
    state.PauseTiming();
    lumen_engine_release(engine);
    state.ResumeTiming();
  }
  state.counters["rss_added_mb"] = added / (1024.0 * 1024.0);
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("templates/ha_en", TemplateLatency);
  benchmark::RegisterBenchmark("templates_build/ha_en", TemplateBuild)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
