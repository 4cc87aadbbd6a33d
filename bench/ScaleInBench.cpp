// How a configuration of many intents and a vocabulary of many words cost:
// per-query median and p99, build time, the first query after the build and
// the resident memory a host sees (no malloc_trim), for 1k / 10k / 100k
// intents with literal or regex rules, and for 10k / 100k / 1M words.
//
// Intents: one shared vocabulary; every intent has two rules, each with a
// literal of its own (a three-letter code that no other intent holds), so
// every intent fits every query but only one can match. Half the queries
// name one intent's code, half name none. The engine runs its rule warmer,
// as a host's does. Each case runs in a process of its own (this program
// again, for that case alone), which starts with the program's own few
// megabytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "common/Utf8.h"
#include "engine/QueryPipeline.h"

namespace lumen::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory as a host sees it: /proc/self/statm, freed heap kept.
size_t ResidentBytesAsSeen() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The code of intent i: three letters, distinct per intent up to 26^3, then
// a digit suffix.
WString Code(size_t i) {
  WString code;
  size_t n = i;
  for (int k = 0; k < 3; ++k) {
    code.push_back(static_cast<WChar>(U'a' + n % 26));
    n /= 26;
  }
  if (n > 0) code += Utf8ToWide(std::to_string(n));
  return code;
}

NluConfig ManyIntents(size_t count, bool regex, std::vector<WString>& items) {
  NluConfig config;
  WordSource source(11);
  auto& set = config.vocabMap["item"];
  while (set.size() < 200) set.insert(source.AsciiWord(4, 9));
  items.assign(set.begin(), set.end());
  for (size_t i = 0; i < count; ++i) {
    IntentConfig intent;
    intent.slots = {SlotConfig{"item", "item"}};
    const WString code = Code(i);
    if (regex) {
      intent.regexRules = {U"(play|start) <item> (with )?" + code,
                           U"stop <item> " + code + U"( now)?"};
    } else {
      intent.regexRules = {U"play <item> with " + code, U"stop <item> " + code};
    }
    config.intentMap["i" + std::to_string(1000000 + i)] = std::move(intent);
  }
  return config;
}

// Writes counters as lines of "name value" to fd.
void WriteCounters(int fd, const std::map<std::string, double>& counters) {
  std::string out;
  for (const auto& [name, value] : counters) out += name + " " + std::to_string(value) + "\n";
  for (size_t done = 0; done < out.size();) {
    const ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Runs the benchmark named by filter in a new process of this program
// (exec'd, so that it starts with the program's own few megabytes, not the
// heap of the cases before it) and returns the counters it writes to the
// descriptor named by LUMEN_SCALE_FD.
std::map<std::string, double> InFreshProcess(const std::string& filter) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      (void)dup2(null, 1);
      (void)dup2(null, 2);
    }
    setenv("LUMEN_SCALE_FD", std::to_string(fds[1]).c_str(), 1);
    const std::string arg = "--benchmark_filter=" + filter;
    execl("/proc/self/exe", "lumen_bench", arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    in.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  (void)waitpid(pid, &status, 0);
  std::map<std::string, double> counters;
  std::istringstream lines(in);
  std::string name;
  double value = 0;
  while (lines >> name >> value) counters[name] = value;
  return counters;
}

std::map<std::string, double> MeasureIntents(size_t count, bool regex) {
  constexpr size_t kQueries = 10000;
  constexpr double kMaxQuerySeconds = 30;  // a slow case stops early
  std::map<std::string, double> counters;
  std::vector<WString> items;
  std::shared_ptr<NluEngine> engine;
  double buildSeconds = 0;
  {
    NluConfig config = ManyIntents(count, regex, items);
    const auto start = Clock::now();
    engine = BuildEngine(config);
    buildSeconds = Seconds(Clock::now() - start);
  }
  // As a host gets it from lumen_engine_from_json or InitEngin.
  engine->StartRuleWarmer();
  std::mt19937 rng(5);
  std::vector<std::string> queries;
  for (size_t q = 0; q < 256; ++q) {
    const WString& item = items[rng() % items.size()];
    const WString code = q % 2 ? Code(rng() % count) : WString(U"zzzz");
    queries.push_back(WideToUtf8(U"play " + item + U" with " + code));
  }
  int32_t code = 0;
  auto start = Clock::now();
  benchmark::DoNotOptimize(ToNluResult(engine->Process(queries[1].c_str(), code)));
  const double first = Seconds(Clock::now() - start);
  LatencySamples samples;
  samples.Reserve(kQueries);
  double spent = 0;
  size_t answered = 0;
  for (size_t q = 0; q < kQueries && spent < kMaxQuerySeconds; ++q) {
    start = Clock::now();
    const NluResult result =
        ToNluResult(engine->Process(queries[q % queries.size()].c_str(), code));
    const double took = Seconds(Clock::now() - start);
    answered += result.intent.empty() || result.intent == "unknown" ? 0 : 1;
    spent += took;
    samples.Add(took * 1e9);
  }
  counters["build_s"] = buildSeconds;
  counters["first_query_ms"] = first * 1000;
  counters["median_us"] = samples.Quantile(0.5) / 1000;
  counters["p99_us"] = samples.Quantile(0.99) / 1000;
  counters["queries"] = static_cast<double>(samples.size());
  counters["answered"] = static_cast<double>(answered);
  counters["rss_mb"] = static_cast<double>(ResidentBytesAsSeen()) / 1e6;
  return counters;
}

void IntentsAtScale(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const bool regex = state.range(1) != 0;
  if (const char* fd = std::getenv("LUMEN_SCALE_FD")) {
    // The process InFreshProcess made for this case.
    WriteCounters(std::atoi(fd), MeasureIntents(count, regex));
    _exit(0);
  }
  for (auto _ : state) {
    const std::string filter = "^scale_in_intents/intents:" + std::to_string(count) +
                               "/regex:" + std::to_string(regex ? 1 : 0) + "/";
    for (const auto& [name, value] : InFreshProcess(filter)) state.counters[name] = value;
  }
}

// The build benchmark's word mix in one vocabulary; the memory a host sees
// after the build with the configuration freed, against before it was made.
void WordsAtScale(benchmark::State& state) {
  const auto words = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    const size_t before = ResidentBytesAsSeen();
    std::shared_ptr<NluEngine> engine;
    size_t made = 0;
    {
      NluConfig config;
      config.vocabMap = SyntheticVocabularies(words, 1, 77);
      made = ResidentBytesAsSeen();
      engine = BuildEngine(config);
    }
    const size_t after = ResidentBytesAsSeen();
    auto perWord = [&](size_t bytes) {
      return static_cast<double>(bytes) / static_cast<double>(words);
    };
    state.counters["bytes_per_word"] = perWord(after > before ? after - before : 0);
    // The configuration as made, resident before the build; and the bytes
    // the vocabulary index holds.
    state.counters["config_bytes_per_word"] = perWord(made > before ? made - before : 0);
    state.counters["index_bytes_per_word"] =
        perWord(engine->tagger->vocabularyIndex().MemoryBytes());
    benchmark::DoNotOptimize(engine);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("scale_in_words", WordsAtScale)
      ->ArgName("words")
      ->Arg(10000)
      ->Arg(100000)
      ->Arg(1000000)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scale_in_intents", IntentsAtScale)
      ->ArgNames({"intents", "regex"})
      ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
