// What the hostile-input tests share: engines built from JSON text the way
// InitEngin builds them, answers with the lines the pipeline printed, and
// the result shapes the tests expect.
#ifndef LUMEN_TESTS_HOSTILE_HOSTILE_SUPPORT_H_
#define LUMEN_TESTS_HOSTILE_HOSTILE_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "CorvelLumenNlu.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "support/CaptureOutput.h"

namespace lumen::testing {

// An engine from a configuration text; null when the reader refuses it.
// With err, also what the build printed on standard error.
inline std::shared_ptr<NluEngine> EngineFromJson(const std::string& text,
                                                 std::string* err = nullptr) {
  std::shared_ptr<NluEngine> engine;
  const CapturedOutput out = CaptureOutput([&] {
    if (NluConfigPtr config = ParseConfigJson(text)) engine = BuildEngineFromConfig(*config);
  });
  if (err != nullptr) *err = out.err;
  return engine;
}

struct Answered {
  NluResult result;
  std::string err;  // what the stages printed on standard error
};

inline Answered Answer(const NluEngine& engine, const std::string& query) {
  Answered a;
  a.err = CaptureOutput([&] { a.result = ProcessQueryWith(&engine, query); }).err;
  return a;
}

// version|intent|slot=value@start+length;... (the query itself left out:
// it may be long).
inline std::string Describe(const NluResult& r) {
  std::ostringstream out;
  out << r.version << "|" << r.intent << "|";
  for (const NluSlot& s : r.slots) {
    out << s.key << "=" << (s.value.size() > 40 ? s.value.substr(0, 40) + "..." : s.value) << "@"
        << s.start << "+" << s.length << ";";
  }
  return out.str();
}

inline bool IsEmptyResult(const NluResult& r) {
  return r.version == 0 && r.intent.empty() && r.query.empty() && r.slots.empty();
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_HOSTILE_HOSTILE_SUPPORT_H_
