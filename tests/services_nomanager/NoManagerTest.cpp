// The library in a process where no service manager was attached: every
// lookup finds nothing, with its messages. The last test attaches one, so
// it must stay last in this file (gtest runs a file's tests in order; under
// ctest each test runs in a process of its own anyway).
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"
#include "config/ConfigJsonReader.h"
#include "engine/GlobalEngine.h"
#include "services/ConfigUpdate.h"
#include "services/ServiceHolder.h"
#include "services/StoredConfig.h"
#include "support/CaptureOutput.h"
#include "support/TestHost.h"

namespace lumen {
namespace {

using testing::CaptureOutput;

std::string NoManagerLookup(const std::string& name) {
  return "GetServiceFromServiceManager service_manager=0, name=" + name + ", <T>name=" + name +
         "GetServiceFromServiceManager. service is null.";
}

const std::string kNoStorage =
    NoManagerLookup("class cp::StorageServiceInterface") + "storage is null";

class NoManagerTest : public ::testing::Test {
 protected:
  // A manager attaches once per process: after AttachRules (a repeated or
  // shuffled run) these cases cannot be set up again.
  void SetUp() override {
    if (ServiceHolder::Instance().GetServiceManager()) {
      GTEST_SKIP() << "a manager is already attached in this process";
    }
  }
};

TEST_F(NoManagerTest, StoredConfigCannotBeReachedEitherWay) {
  std::string text = "before";
  bool read = true;
  bool written = true;
  auto readOut = CaptureOutput([&] { read = ReadStoredConfig(text); });
  auto writeOut = CaptureOutput([&] { written = WriteStoredConfig("x"); });
  EXPECT_FALSE(read);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(readOut.out, kNoStorage);
  EXPECT_FALSE(written);
  EXPECT_EQ(writeOut.out, kNoStorage);
}

TEST_F(NoManagerTest, UpdateRunStopsAtTheGrayLookup) {
  auto out = CaptureOutput([] { RunConfigUpdate(5, &ReadsAsConfig); });
  EXPECT_EQ(out.out,
            "config update." + NoManagerLookup("class cp::GrayServiceInterface") + "gray is null.");
  EXPECT_EQ(out.err, "");
}

TEST_F(NoManagerTest, InitEnginWithoutAnySourceChangesNothing) {
  const EnginePtr before = CurrentEngine();
  auto out = CaptureOutput([] { InitEngin(::testing::TempDir() + "/lumen_no_such_file.json"); });
  EXPECT_EQ(out.out, kNoStorage + "remote config load failedlocal config load failed");
  EXPECT_EQ(CurrentEngine(), before);
}

// Keep last: it attaches a manager for the rest of the process.
TEST_F(NoManagerTest, AttachRules) {
  // The library keeps the first manager until the process ends.
  static auto* const firstManager = new testing::TestServiceManager();
  testing::TestServiceManager& first = *firstManager;
  testing::TestServiceManager second;
  EXPECT_FALSE(AttachServiceManager(0));
  EXPECT_EQ(ServiceHolder::Instance().GetServiceManager(), nullptr);

  EXPECT_TRUE(AttachServiceManager(first.Address()));
  EXPECT_EQ(first.AddRefs(), 1);
  EXPECT_EQ(first.Releases(), 0);

  EXPECT_FALSE(AttachServiceManager(second.Address()));
  EXPECT_EQ(second.AddRefs(), 0);
  EXPECT_EQ(second.Releases(), 0);
  EXPECT_EQ(first.AddRefs(), 1);

  const ServiceManagerPtr held = ServiceHolder::Instance().GetServiceManager();
  EXPECT_EQ(held.get(), &first);
  // The stored copy is now looked up through the attached manager.
  std::string text;
  auto out = CaptureOutput([&] { (void)ReadStoredConfig(text); });
  EXPECT_TRUE(out.out.starts_with(
      "GetServiceFromServiceManager service_manager=" + std::to_string(first.Address()) + ","))
      << out.out;
}

}  // namespace
}  // namespace lumen
