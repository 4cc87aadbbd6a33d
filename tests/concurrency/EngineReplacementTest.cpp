// Queries on many threads while another thread keeps installing new
// engines: every answer must come from one complete engine. Each
// configuration ties its version to every name it uses (vocabulary, pattern
// vocabulary, intent), so an answer that mixed two engines, or read one
// half built, shows as names that disagree with the version.
//
// Run under ThreadSanitizer and LeakSanitizer by scripts/ci-sanitizers;
// replaced engines must be released once their last query ends.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorvelLumenNlu.h"
#include "services/HostFixture.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using testing::CapturedOutput;
using testing::CaptureUpdates;
using testing::HostTest;
using testing::WriteConfigFile;

constexpr int kQueryThreads = 8;
constexpr int kReplacements = 200;  // half InitEngin, half BuildEngin
constexpr int kMinQueriesPerThread = 50;
constexpr char kQuery[] = "ping 42";

// A configuration whose every answer to kQuery names its version v: intent
// i<v>, slots w<v>=ping and n<v>=42. The rule is not plain text, so each new
// engine compiles it on the first query that reaches it, while other
// threads may reach it too.
std::string ConfigText(int v) {
  const std::string s = std::to_string(v);
  return R"({"version": )" + s + R"(, "vocabMap": {"w)" + s + R"(": ["ping"]},
    "regexVocabMap": {"n)" +
         s + R"(": ["[0-9]+"]},
    "intentMap": {"i)" +
         s + R"(": {"slots": [{"tag": "w)" + s + R"("}, {"tag": "n)" + s + R"("}],
                                   "regexRules": ["<w)" +
         s + R"(> <n)" + s + R"(>( .*)?"]}}})";
}

// The same shape as a host-built record, which always has version 0.
NluBuildConfig BuildRecord() {
  NluBuildConfig record;
  record.vocabMap["w0"] = {"ping"};
  record.regexVocabMap["n0"] = {"[0-9]+"};
  BuildIntentConfig intent;
  intent.slots = {{"w", "w0"}, {"n", "n0"}};
  intent.regexRules = {"<w0> <n0>( .*)?"};
  record.intentMap["i0"] = intent;
  return record;
}

// Empty when the answer is whole; otherwise what is wrong with it.
std::string Inconsistency(const NluResult& r) {
  const std::string v = std::to_string(r.version);
  std::string slots;
  for (const NluSlot& s : r.slots) {
    slots += s.key + "=" + s.value + "@" + std::to_string(s.start) + "+" +
             std::to_string(s.length) + ";";
  }
  const std::string expected = "w" + v + "=ping@0+4;n" + v + "=42@5+2;";
  if (r.intent == "i" + v && r.query == kQuery && slots == expected) return "";
  return "version " + v + ", intent " + r.intent + ", query " + r.query + ", slots " + slots;
}

using EngineReplacementTest = HostTest;

TEST_F(EngineReplacementTest, EveryAnswerComesFromOneCompleteEngine) {
  std::vector<std::string> files;
  for (int v = 1; v <= 4; ++v)
    files.push_back(WriteConfigFile("v" + std::to_string(v), ConfigText(v)));
  const NluBuildConfig record = BuildRecord();

  std::atomic<bool> replacing{true};
  std::atomic<long> answered{0};
  std::atomic<long> wrong{0};
  std::mutex firstWrongMutex;
  std::string firstWrong;
  const int initRuns = kReplacements / 2;

  CapturedOutput out;
  const auto finished = CaptureUpdates(
      host(),
      [&] {
        InitEngin(files[0]);  // an engine before any query starts
        std::vector<std::thread> queries;
        for (int t = 0; t < kQueryThreads; ++t) {
          queries.emplace_back([&] {
            NluResult result;
            for (int n = 0; replacing.load() || n < kMinQueriesPerThread; ++n) {
              Process(kQuery, result);
              answered.fetch_add(1);
              const std::string problem = Inconsistency(result);
              if (problem.empty()) continue;
              if (wrong.fetch_add(1) == 0) {
                std::lock_guard<std::mutex> lock(firstWrongMutex);
                firstWrong = problem;
              }
            }
          });
        }
        std::thread replacer([&] {
          for (int r = 1; r < kReplacements; ++r) {
            if (r % 2 == 0) {
              InitEngin(files[static_cast<size_t>(r / 2) % files.size()]);
            } else {
              BuildEngin(record);
            }
          }
          replacing.store(false);
        });
        replacer.join();
        for (std::thread& q : queries) q.join();
      },
      out, initRuns);
  ASSERT_TRUE(finished);
  EXPECT_EQ(wrong.load(), 0) << "first: " << firstWrong;
  EXPECT_GE(answered.load(), kQueryThreads * kMinQueriesPerThread);
  RecordProperty("answered", std::to_string(answered.load()));
  // Every engine that was built said so; none failed.
  EXPECT_EQ(out.err, "");
}

}  // namespace
}  // namespace lumen
