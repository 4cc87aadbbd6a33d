// CorvelLumenNlu.h: the interface a host compiles against.
//
// The library names the intent of a short UTF-8 query and its slot values,
// from a configuration of vocabularies, regular expressions and rules.
//
// Usage: optionally AttachServiceManager() once, then InitEngin() with the
// path of a JSON configuration (or BuildEngin() with a record filled in
// memory), then Process() any number of times.
//
// Threads: the installed engine is immutable, so Process() may run on
// several threads at once, also while another thread installs a new engine
// with InitEngin() or BuildEngin(); a query always completes on the engine
// it started on. No function lets an exception out, except InitEngin() when
// the operating system refuses to start its update thread
// (std::system_error; the new engine is installed all the same).
//
// Host and library exchange standard-library objects by reference, so both
// must be built against the same standard library.
#ifndef CORVEL_LUMEN_NLU_H_
#define CORVEL_LUMEN_NLU_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#define LUMEN_NLU_EXPORT __declspec(dllexport)
#else
#define LUMEN_NLU_EXPORT __attribute__((visibility("default")))
#endif

// One slot of an answer. start and length count code points of the query,
// not bytes.
struct NluSlot {
  std::string key;    // the vocabulary that tagged this stretch
  std::string value;  // the tagged text, UTF-8
  int64_t start = 0;
  int64_t length = 0;
};

// The answer to one query. A failed query comes back with version 0, empty
// intent and query, and no slots; a query that matched nothing has intent
// "unknown".
struct NluResult {
  int64_t version = 0;
  std::string intent;
  std::string query;
  std::vector<NluSlot> slots;
};

struct StringPair {
  std::string first;
  std::string second;
};

// One intent of a host-built configuration: slots pair a slot name (first)
// with the tag it takes (second).
struct BuildIntentConfig {
  std::string name;
  std::vector<StringPair> slots;
  std::vector<std::string> regexRules;
  std::vector<std::string> blackList;
};

// A configuration built in memory by the host; every text is UTF-8.
struct NluBuildConfig {
  int64_t reserved = 0;  // the leading 64-bit member, never read
  std::map<std::string, std::set<std::string>> vocabMap;
  std::map<std::string, std::vector<std::string>> regexVocabMap;
  std::map<std::string, BuildIntentConfig> intentMap;
  std::vector<StringPair> variableEntrys;
};

extern "C" {
// Keeps the host's cp::ServiceManagerInterface (its address). Returns true
// when this call attached it; false for 0 or when a manager is already held.
LUMEN_NLU_EXPORT bool AttachServiceManager(int64_t serviceManager);

// Builds and installs an engine from the stored configuration copy, or else
// from the JSON file at configPath (UTF-8). Without a usable configuration
// nothing changes.
LUMEN_NLU_EXPORT void InitEngin(const std::string& configPath);

// Builds and installs an engine from a host-built configuration (version 0).
// A record with text that is not UTF-8 installs nothing.
LUMEN_NLU_EXPORT void BuildEngin(const NluBuildConfig& config);

// Answers one query; result receives the answer and keeps nothing of what it
// held before.
LUMEN_NLU_EXPORT void Process(const std::string& query, NluResult& result);
}

#endif  // CORVEL_LUMEN_NLU_H_
