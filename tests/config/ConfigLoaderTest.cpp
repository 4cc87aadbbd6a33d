#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "config/ConfigLoader.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// The local-file half of loading. No host services are attached here, so
// the stored copy is never available and every run starts with the stored
// copy's failure messages.
struct LocalCase {
  const char* label;
  std::string path;
  bool loads;
  std::string endsWith;
};

TEST(LoadNluConfig, LocalFileOutcomes) {
  const std::string data = LUMEN_TEST_DATA_DIR;
  const LocalCase cases[] = {
      {"valid file, negative version", data + "/version_minus_one.json", true,
       "remote config load faileduse local config. version=-1"},
      {"example", std::string(LUMEN_EXAMPLES_DIR) + "/weather_zh.json", true,
       "remote config load faileduse local config. version=12"},
      {"no such file", data + "/does-not-exist.json", false,
       "remote config load failedlocal config load failed"},
      {"a directory", data, false, "remote config load failedlocal config load failed"},
      {"empty file", data + "/empty.json", false, "remote config load failedjson is error."},
      {"byte-order mark", data + "/bom.json", false, "remote config load failedjson is error."},
  };
  for (const auto& c : cases) {
    NluConfigPtr config;
    auto out = CaptureOutput([&] { config = LoadNluConfig(c.path); });
    EXPECT_EQ(config != nullptr, c.loads) << c.label;
    EXPECT_TRUE(out.out.ends_with(c.endsWith)) << c.label << ": " << out.out;
  }
}

// A named pipe has no size to find: it counts as a file that cannot be
// read, and opening it must not wait for a writer that never comes.
TEST(LoadNluConfig, NamedPipeIsAFileThatCannotBeRead) {
  const std::string fifo =
      ::testing::TempDir() + "/lumen_config_fifo_" + std::to_string(getpid()) + ".json";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  NluConfigPtr config;
  auto out = CaptureOutput([&] {
    auto load = std::async(std::launch::async, [&] { return LoadNluConfig(fifo); });
    if (load.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
      // Give the blocked open its writer so that the test ends.
      const int writer = open(fifo.c_str(), O_WRONLY);
      ADD_FAILURE() << "opening the pipe waited for a writer";
      if (writer >= 0) close(writer);
    }
    config = load.get();
  });
  std::remove(fifo.c_str());
  EXPECT_EQ(config, nullptr);
  EXPECT_TRUE(out.out.ends_with("remote config load failedlocal config load failed")) << out.out;
}

}  // namespace
}  // namespace lumen
