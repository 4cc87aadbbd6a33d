// Rules compiled in the background after an engine is installed: every
// intent is ready soon after the start (unless the engine holds more rules
// than the warmer takes on), answers stay as they were, the
// thread stops with its engine, and a process that forks while it runs
// gets a child that answers instead of hanging on a lock it inherited.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "CorvelLumenNlu.h"
#include "common/Utf8.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

const std::string kRealConfig = std::string(LUMEN_REAL_DATA_DIR) + "/ha_en.config.json";

std::string Ask(const std::string& query) {
  NluResult r;
  CaptureOutput([&] { Process(query, r); });
  return r.intent;
}

// Waits (without a bound on how fast) until the installed engine's warmer
// is done; false when an engine without one is installed.
bool WaitForWarmer() {
  const EnginePtr engine = CurrentEngine();
  if (!engine || !engine->warmer) return false;
  while (!engine->warmer->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

TEST(RuleWarmer, CompilesEveryIntentOfAnInstalledEngine) {
  CaptureOutput([] { InitEngin(kRealConfig); });
  ASSERT_TRUE(WaitForWarmer());
  const EnginePtr engine = CurrentEngine();
  for (uint32_t i = 0; i < engine->parser->intentCount(); ++i) {
    EXPECT_TRUE(engine->parser->IntentWarmed(i)) << engine->parser->intentKey(i);
  }
  EXPECT_EQ(Ask("turn on the kitchen light"), "HassTurnOn");
  InstallEngine(nullptr);
}

TEST(RuleWarmer, LeavesALargeEngineToItsQueries) {
  // One rule past the warmer's bound: nothing is warmed, and a query
  // compiles the rules it reaches.
  NluConfig config;
  config.vocabMap["item"] = {U"tea"};
  const size_t intents = RuleWarmer::kMaxWarmedRules / 64 + 1;
  for (size_t i = 0; i < intents; ++i) {
    IntentConfig& intent = config.intentMap["i" + std::to_string(1000 + i)];
    intent.slots = {SlotConfig{"item", "item"}};
    for (size_t r = 0; r < 64; ++r) {
      intent.regexRules.push_back(U"(play|make) <item> " + Utf8ToWide(std::to_string(i * 64 + r)));
    }
  }
  std::shared_ptr<NluEngine> engine;
  CaptureOutput([&] { engine = BuildEngineFromConfig(config); });
  ASSERT_GT(engine->parser->compiledRuleCount(), RuleWarmer::kMaxWarmedRules);
  engine->StartRuleWarmer();
  while (!engine->warmer->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (uint32_t i = 0; i < engine->parser->intentCount(); ++i) {
    EXPECT_FALSE(engine->parser->IntentWarmed(i));
  }
  int32_t code = 0;
  std::string intent;
  CaptureOutput([&] { intent = engine->Process("make tea 6401", code).intent; });
  EXPECT_EQ(intent, "i1100");
}

TEST(RuleWarmer, StopsWithItsEngine) {
  // Engines replaced while their warmers run: each is released, its thread
  // stopped, and the last one answers.
  for (int round = 0; round < 5; ++round) CaptureOutput([] { InitEngin(kRealConfig); });
  EXPECT_EQ(Ask("turn on the kitchen light"), "HassTurnOn");
  InstallEngine(nullptr);
}

TEST(RuleWarmer, AForkedChildAnswers) {
  // Forks at different moments of the warming; each child asks a query
  // that reaches rules the warmer may have been compiling.
  // Fewer under the sanitizers, where each child's compiling is slow.
  const int rounds = std::getenv("LUMEN_SANITIZER_BUILD") != nullptr ? 3 : 8;
  for (int round = 0; round < rounds; ++round) {
    CaptureOutput([] { InitEngin(kRealConfig); });
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every intent's rules, as queries reaching each of them would: a
      // lock the warmer held at the fork would never be released here.
      const EnginePtr engine = CurrentEngine();
      for (uint32_t i = 0; i < engine->parser->intentCount(); ++i) engine->parser->WarmIntent(i);
      NluResult r;
      Process("turn on the kitchen light", r);
      _exit(r.intent == "HassTurnOn" ? 0 : 1);
    }
    // A child that hangs is killed after a minute, far beyond any answer.
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 6000 && done == 0; ++waited) {
      done = waitpid(child, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child of round " << round << " hung";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
  }
  InstallEngine(nullptr);
}

}  // namespace
}  // namespace lumen
