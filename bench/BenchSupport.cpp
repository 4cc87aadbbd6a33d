#include "BenchSupport.h"

#include <malloc.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/PageAllocator.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"

namespace lumen::bench {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

NluConfigPtr ReadConfig(const std::string& path) {
  NluConfigPtr config = ParseConfigJson(ReadFile(path));
  if (!config) throw std::runtime_error("cannot parse " + path);
  return config;
}

std::vector<std::string> ReadQueries(const std::string& path) {
  std::istringstream lines(ReadFile(path));
  std::vector<std::string> queries;
  std::string line;
  while (std::getline(lines, line)) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("query")) continue;
    queries.emplace_back(doc["query"].GetString(), doc["query"].GetStringLength());
  }
  if (queries.empty()) throw std::runtime_error("no queries in " + path);
  return queries;
}

// Queries for the bundled examples: answered ones, unknown ones, one with a
// pattern tag.
const std::map<std::string, std::vector<std::string>>& ExampleQueries() {
  static const std::map<std::string, std::vector<std::string>> queries = {
      {"music_en",
       {"play yesterday by the beatles", "put on hey jude", "play something by queen",
        "start imagine by john lennon", "bohemian rhapsody", "set the volume to 40%", "volume 7%",
        "play let it be by adele please", "what is the time", "play adele"}},
      {"weather_zh",
       {"北京今天天气怎么样", "明天上海的天气", "深圳未来3天的天气", "杭州下雨", "成都气温如何",
        "广州后天的天气", "今天北京气温", "你好", "上海未来十天天气", "昨天深圳下雪"}},
  };
  return queries;
}

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

const DataSet& RealDataSet(const std::string& name) {
  static std::map<std::string, DataSet> cache;
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  const std::string base = std::string(LUMEN_REAL_DATA_DIR) + "/" + name;
  DataSet set{name, ReadConfig(base + ".config.json"), ReadQueries(base + ".test.jsonl")};
  return cache.emplace(name, std::move(set)).first->second;
}

const DataSet& ExampleDataSet(const std::string& name) {
  static std::map<std::string, DataSet> cache;
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  DataSet set{name, ReadConfig(std::string(LUMEN_EXAMPLES_DIR) + "/" + name + ".json"),
              ExampleQueries().at(name)};
  return cache.emplace(name, std::move(set)).first->second;
}

const DataSet& FloorDataSet() {
  // Two vocabularies of a few words, one intent with one rule, and a
  // 30-character query that the rule matches with both tags.
  static const DataSet set{"floor",
                           ParseConfigJson(R"({"version": 1,
        "vocabMap": {"song": ["yesterday", "let it be", "hey jude"],
                     "artist": ["the beatles", "queen", "adele"]},
        "intentMap": {"play": {"slots": [{"tag": "song"}, {"tag": "artist"}],
                               "regexRules": ["play <song> by <artist> please"]}}})"),
                           {"play yesterday by queen please"}};
  return set;
}

std::shared_ptr<NluEngine> BuildEngine(const NluConfig& config) {
  return BuildEngineFromConfig(config);
}

double LatencySamples::Quantile(double q) const {
  if (ns_.empty()) return 0;
  const size_t rank =
      std::min(ns_.size() - 1, static_cast<size_t>(std::ceil(q * ns_.size())) - (q > 0 ? 1 : 0));
  std::nth_element(ns_.begin(), ns_.begin() + static_cast<std::ptrdiff_t>(rank), ns_.end());
  return ns_[rank];
}

double LatencySamples::Mean() const {
  if (ns_.empty()) return 0;
  return std::accumulate(ns_.begin(), ns_.end(), 0.0) / static_cast<double>(ns_.size());
}

size_t ResidentBytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

WString WordSource::AsciiWord(size_t minLength, size_t maxLength) {
  const size_t n = minLength + rng_() % (maxLength - minLength + 1);
  WString w;
  for (size_t i = 0; i < n; ++i) w.push_back(static_cast<WChar>(U'a' + rng_() % 26));
  return w;
}

WString WordSource::Word(size_t minLength, size_t maxLength) {
  if (rng_() % 2 == 0) return AsciiWord(minLength, maxLength);
  const size_t n = minLength + rng_() % (maxLength - minLength + 1);
  WString w;
  // 3,000 common ideographs: enough that CJK words share few prefixes.
  for (size_t i = 0; i < n; ++i) w.push_back(static_cast<WChar>(0x4E00 + rng_() % 3000));
  return w;
}

VocabMap SyntheticVocabularies(size_t words, size_t vocabularies, uint32_t seed) {
  WordSource source(seed);
  std::vector<std::string> names;
  for (size_t v = 0; v < vocabularies; ++v) {
    std::string name = std::to_string(v);
    name.insert(name.begin(), name.size() < 4 ? 4 - name.size() : 0, '0');
    name.insert(name.begin(), 'v');
    names.push_back(std::move(name));
  }
  // One list of distinct words dealt out in turn, so that every split holds
  // exactly the same words. Which words were dealt is kept as 64-bit
  // fingerprints in one open-addressed table, mapped on its own: a set of a
  // million strings would leave its own 120-odd bytes per word resident in
  // the memory the build benchmarks read, which no host has.
  size_t slots = 1024;
  while (slots < 2 * words) slots *= 2;
  PageVector<uint64_t> dealt(slots, 0);
  auto deal = [&](const WString& w) {
    const uint64_t print = std::hash<WString>()(w) | 1;  // 0 is an empty slot
    for (size_t i = print & (slots - 1);; i = (i + 1) & (slots - 1)) {
      if (dealt[i] == print) return false;
      if (dealt[i] == 0) {
        dealt[i] = print;
        return true;
      }
    }
  };
  VocabMap vocabs;
  size_t count = 0;
  while (count < words) {
    WString w = source.Word(2, 12);
    if (!deal(w)) continue;
    vocabs[names[count++ % vocabularies]].insert(std::move(w));
  }
  return vocabs;
}

}  // namespace lumen::bench
