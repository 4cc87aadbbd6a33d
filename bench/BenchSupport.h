// Shared pieces of the benchmark program: the data sets, synthetic
// configurations, latency statistics and process memory.
#ifndef LUMEN_BENCH_BENCH_SUPPORT_H_
#define LUMEN_BENCH_BENCH_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/NluConfig.h"
#include "engine/NluEngine.h"

namespace lumen::bench {

// A configuration with the queries to run through it.
struct DataSet {
  std::string name;
  NluConfigPtr config;
  std::vector<std::string> queries;
};

// A real data set from data/ (name.config.json and name.test.jsonl) or a
// bundled example with a few queries of its own. Throws std::runtime_error
// when a file is missing or does not parse.
const DataSet& RealDataSet(const std::string& name);
const DataSet& ExampleDataSet(const std::string& name);
// The least a query can cost in this design: one decode, one trie walk, one
// rule match that decides the answer and the answer line, on a
// 30-character query.
const DataSet& FloorDataSet();

std::shared_ptr<NluEngine> BuildEngine(const NluConfig& config);

// Per-call times in nanoseconds.
class LatencySamples {
 public:
  void Reserve(size_t n) { ns_.reserve(n); }
  void Add(double ns) { ns_.push_back(ns); }
  size_t size() const { return ns_.size(); }
  // The q-quantile (0.5: median), nearest rank; 0 when empty.
  double Quantile(double q) const;
  double Mean() const;

 private:
  mutable std::vector<double> ns_;
};

// Resident memory of this process (from /proc/self/statm), after giving
// freed heap back to the system.
size_t ResidentBytes();

// Random words for synthetic vocabularies: length in [minLength,
// maxLength], ASCII lower case or CJK (U+4E00 block), half and half.
class WordSource {
 public:
  explicit WordSource(uint32_t seed) : rng_(seed) {}
  WString Word(size_t minLength, size_t maxLength);
  WString AsciiWord(size_t minLength, size_t maxLength);
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// words distinct words spread over vocabularies vocabularies (names v0000,
// v0001, ...), 2 to 12 characters.
VocabMap SyntheticVocabularies(size_t words, size_t vocabularies, uint32_t seed);

}  // namespace lumen::bench

#endif  // LUMEN_BENCH_BENCH_SUPPORT_H_
