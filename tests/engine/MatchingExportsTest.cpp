// The matching members through the four exports, as a host of
// CorvelLumenNlu.h sees them (no canonical values there): one
// configuration with every member, from a local file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

std::string Spell(const NluResult& r) {
  std::string s = r.intent;
  for (const NluSlot& slot : r.slots) {
    s += " " + slot.key + "=" + slot.value + "@" + std::to_string(slot.start) + "+" +
         std::to_string(slot.length);
  }
  return s;
}

TEST(MatchingExports, EveryMemberAnswersThroughProcess) {
  char path[] = "/tmp/lumen-matching-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << R"json({"version": 4,
    "options": {"matchWithoutTags": true, "wholeWords": true, "collapseWhitespace": true},
    "vocabMap": {"device": ["lamp", "lights"], "switch": ["on", "off"], "thing": ["volume"],
                 "room": ["living room"]},
    "builtins": {"amount": "number"},
    "intentMap": {
      "pause": {"regexRules": ["pause"]},
      "turn": {"slots": [{"tag": "switch"}, {"tag": "device"}],
               "regexRules": ["turn <switch> the <device>"]},
      "set": {"slots": [{"tag": "thing"}, {"tag": "amount"}],
              "regexRules": ["set <thing> to <amount>"]},
      "go": {"slots": [{"tag": "room"}], "regexRules": ["go to the <room>"]}}})json";
  CaptureOutput([&] { InitEngin(path); });
  std::remove(path);
  ASSERT_NE(CurrentEngine(), nullptr);
  const struct {
    const char* query;
    const char* answer;
  } cases[] = {
      {"pause", "pause"},
      {"turn on the lamp", "turn switch=on@5+2 device=lamp@12+4"},
      {"turn on the lamps", "unknown"},  // "lamp" does not tag inside "lamps"
      {"set volume to fifty five", "set thing=volume@4+6 amount=fifty five@14+10"},
      {"go to the living  room", "go room=living  room@10+12"},
  };
  for (const auto& c : cases) {
    NluResult r;
    CaptureOutput([&] { Process(c.query, r); });
    EXPECT_EQ(Spell(r), c.answer) << c.query;
    EXPECT_EQ(r.version, 4) << c.query;
  }
  InstallEngine(nullptr);
}

}  // namespace
}  // namespace lumen
