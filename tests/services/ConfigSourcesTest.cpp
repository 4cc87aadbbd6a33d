// How InitEngin chooses between the stored copy and the local file, with
// the exact messages of every outcome.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CorvelLumenNlu.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "services/HostFixture.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using testing::CaptureOutput;
using testing::CaptureUpdates;
using testing::ConfigText;
using testing::HostTest;
using testing::LookupLines;
using testing::SplitInitOutput;
using testing::TestHost;
using testing::WriteConfigFile;

// The rows that expect version 3 depend on InitEngin reading this same key.
constexpr char kKey[] = "corvel_nlu_remote_config";

// Selects the path given to InitEngin: a valid file of version 9, a path where the test writes
// nothing, or a file with no content.
enum class Local { kVersion9, kMissing, kEmpty };

struct SourceCase {
  const char* label;
  std::function<void(TestHost&)> setUp;
  Local local;
  // Successive messages are printed without a separator, so "remote config load faileduse local
  // config. version=9" is two of them run together.
  std::string messages;  // after the storage lookup
  long long version;     // of the installed engine; 0: the earlier engine stays
};

using ConfigSourcesTest = HostTest;

TEST_F(ConfigSourcesTest, EveryOutcomeOfTheChoice) {
  // The inner lambda copies the text because it runs later, in the loop, when the parameter of the
  // outer one is gone.
  const auto stored = [](std::string text) {
    return [text](TestHost& h) { h.kv().Put(kKey, text); };
  };
  const auto nothing = [](TestHost&) {};
  // The versions tell the sources apart: 3 is the stored copy, 9 the local file and 77 the earlier
  // engine. Empty stored text is reported like a missing copy, while text that is present but
  // unusable gives "json is error." instead.
  const SourceCase cases[] = {
      {"stored copy wins over a newer local file", stored(ConfigText(3)), Local::kVersion9,
       "use remote config. version=3", 3},
      {"stored copy is used without a local file", stored(ConfigText(3)), Local::kMissing,
       "use remote config. version=3", 3},
      {"nothing stored", nothing, Local::kVersion9,
       "remote config load faileduse local config. version=9", 9},
      {"empty text stored", stored(""), Local::kVersion9,
       "remote config load faileduse local config. version=9", 9},
      {"no storage service", [](TestHost& h) { h.OfferStorage(false); }, Local::kVersion9,
       "storage is nullremote config load faileduse local config. version=9", 9},
      {"no key/value storage", [](TestHost& h) { h.storage().OfferKvStorage(false); },
       Local::kVersion9, "kv_storage is nullremote config load faileduse local config. version=9",
       9},
      {"stored copy not JSON", stored("{not json"), Local::kVersion9,
       "json is error.use local config. version=9", 9},
      {"stored copy a JSON array", stored("[3]"), Local::kVersion9,
       "json is error.use local config. version=9", 9},
      {"nothing stored, no local file", nothing, Local::kMissing,
       "remote config load failedlocal config load failed", 0},
      {"no key/value storage, no local file",
       [](TestHost& h) { h.storage().OfferKvStorage(false); }, Local::kMissing,
       "kv_storage is nullremote config load failedlocal config load failed", 0},
      {"stored copy not JSON, no local file", stored("{not json"), Local::kMissing,
       "json is error.local config load failed", 0},
      {"nothing stored, empty local file", nothing, Local::kEmpty,
       "remote config load failedjson is error.", 0},
      {"stored copy not JSON, empty local file", stored("{not json"), Local::kEmpty,
       "json is error.json is error.", 0},
  };
  const std::string version9 = WriteConfigFile("version9.json", ConfigText(9));
  const std::string empty = WriteConfigFile("empty.json", "");
  const std::string missing = ::testing::TempDir() + "/lumen_services_missing.json";

  for (const SourceCase& c : cases) {
    // Comes before setUp so that a stored text or a withheld service from one row does not reach
    // the next.
    host().Reset();
    c.setUp(host());
    NluConfig earlierConfig;
    earlierConfig.version = 77;
    EnginePtr earlier;
    // Captures whatever building prints, keeping it out of the output compared below.
    CaptureOutput([&] { earlier = BuildEngineFromConfig(earlierConfig); });
    // Each row installs its own earlier engine, so comparing pointers shows whether InitEngin
    // replaced it.
    InstallEngine(earlier);
    const std::string path = c.local == Local::kVersion9 ? version9
                             : c.local == Local::kEmpty  ? empty
                                                         : missing;
    const std::string load = LookupLines<cp::StorageServiceInterface>(host()) + c.messages;

    if (c.version == 0) {
      // The whole output is compared, so this also checks that a failed load prints no update
      // part.
      auto out = CaptureOutput([&] { InitEngin(path); });
      EXPECT_EQ(out.out, load) << c.label;
      EXPECT_EQ(CurrentEngine(), earlier) << c.label;
      continue;
    }
    testing::CapturedOutput out;
    // A successful load prints an update part as well, so the output is captured with
    // CaptureUpdates and split before comparing. ASSERT ends the whole test here, as the later
    // checks need a complete capture.
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(path); }, out))
        << c.label;
    const auto parts = SplitInitOutput(out.out);
    EXPECT_EQ(parts.load, load) << c.label;
    EXPECT_EQ(parts.update,
              "config update." + LookupLines<cp::GrayServiceInterface>(host()) + "value is empty.")
        << c.label;
    // A different pointer proves the replacement; the version then shows which source was used.
    ASSERT_NE(CurrentEngine(), earlier) << c.label;
    EXPECT_EQ(CurrentEngine()->version, c.version) << c.label;
    // Choosing a source never writes to the storage.
    EXPECT_EQ(host().kv().Writes(), 0) << c.label;
  }
}

// A storage that throws is a stored copy that cannot be read: the local
// file is still used.
TEST_F(ConfigSourcesTest, ThrowingStorageFallsBackToTheLocalFile) {
  // Makes the storage fail with the "storage down" text expected on the error stream below.
  host().kv().Fail(true);
  const std::string path = WriteConfigFile("version9.json", ConfigText(9));
  testing::CapturedOutput out;
  ASSERT_TRUE(CaptureUpdates(
      host(), [&] { InitEngin(path); }, out));
  // Standard output is the same as when nothing is stored; only the error stream tells the two
  // cases apart.
  EXPECT_EQ(SplitInitOutput(out.out).load,
            LookupLines<cp::StorageServiceInterface>(host()) +
                "remote config load faileduse local config. version=9");
  EXPECT_EQ(out.err, "stored config read failed: storage down\n");
  // Stops the test before a null engine would be dereferenced on the next line.
  ASSERT_NE(CurrentEngine(), nullptr);
  EXPECT_EQ(CurrentEngine()->version, 9);
}

}  // namespace
}  // namespace lumen
