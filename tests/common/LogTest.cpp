// The engine's log lines: each reaches standard output whole and in order
// with the printf-style messages around it, also when the host has given
// std::cout a buffer of its own.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "common/Log.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

TEST(LogLine, KeepsItsPlaceAmongPrintfMessages) {
  const auto out = CaptureOutput([] {
    LogPrintf("config update.");
    LogLine("result :play\nslotkey:song, slotvalue:yesterday");
    LogPrintf("gray is null.");
    LogLine("");
  });
  EXPECT_EQ(out.out,
            "config update.result :play\nslotkey:song, slotvalue:yesterday\ngray is null.\n");
}

TEST(LogLine, GoesToAStreamBufferTheHostInstalled) {
  std::ostringstream host;
  std::streambuf* original = std::cout.rdbuf(host.rdbuf());
  const auto out = CaptureOutput([] { LogLine("result :unknown"); });
  std::cout.rdbuf(original);
  EXPECT_EQ(host.str(), "result :unknown\n");
  EXPECT_EQ(out.out, "");
}

}  // namespace
}  // namespace lumen
