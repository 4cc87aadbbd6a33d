// Hostile text from the host's side: a stored copy holding garbage falls
// back to the local file; a local file of a million nesting levels still
// starts an engine; a gray value of a megabyte ends the update run with its
// specified message, or downloads the URL it names; a megabyte of noise
// downloaded is never stored over the last good copy.
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"
#include "config/ConfigJsonReader.h"
#include "services/ConfigUpdate.h"
#include "services/HostFixture.h"
#include "services/StoredConfig.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using testing::CapturedOutput;
using testing::CaptureOutput;
using testing::CaptureUpdates;
using testing::HostTest;
using testing::LookupLines;
using testing::SplitInitOutput;
using testing::WriteConfigFile;

constexpr size_t kDeep = 1'000'000;
constexpr size_t kMegabyte = 1024 * 1024;

// Answers "hi" with its version.
std::string HelloConfig(long long version) {
  return R"({"version": )" + std::to_string(version) +
         R"(, "vocabMap": {"w": ["hi"]}, "intentMap": {"hi": {"slots": [{"tag": "w"}], "regexRules": ["<w>"]}}})";
}

// Bytes that are not text: the same every run.
std::string NoiseBytes(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

NluResult Ask(const std::string& query) {
  NluResult result;
  CaptureOutput([&] { Process(query, result); });
  return result;
}

using HostileHostTest = HostTest;

TEST_F(HostileHostTest, StoredCopyHoldingGarbageFallsBackToTheLocalFile) {
  const std::string local = WriteConfigFile("local.json", HelloConfig(5));
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"a megabyte of noise", NoiseBytes(kMegabyte)},
      {"noise behind a zero byte", std::string("\0", 1) + NoiseBytes(1000)},
      {"a cut-off configuration", HelloConfig(3).substr(0, 40)},
      {"a word that is not UTF-8", R"({"version": 3, "vocabMap": {"w": ["hi", "\xC3"]}})"},
      {"a vocabulary name that is not UTF-8", R"({"version": 3, "vocabMap": {"w\x80": ["hi"]}})"},
      {"a million opening brackets", std::string(kDeep, '[')},
      {"a million levels of arrays", std::string(kDeep, '[') + std::string(kDeep, ']')},
      {"a configuration behind a byte-order mark", "\xEF\xBB\xBF" + HelloConfig(3)},
  };
  for (const Case& c : cases) {
    host().Reset();
    host().kv().Put(kStoredConfigKey, c.stored);
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.what;
    EXPECT_EQ(SplitInitOutput(out.out).load, LookupLines<cp::StorageServiceInterface>(host()) +
                                                 "json is error.use local config. version=5")
        << c.what;
    const NluResult answer = Ask("hi");
    EXPECT_EQ(answer.version, 5) << c.what;
    EXPECT_EQ(answer.intent, "hi") << c.what;
    // The stored copy is only read, never repaired or removed.
    EXPECT_EQ(host().kv().Stored(kStoredConfigKey), c.stored) << c.what;
  }
}

TEST_F(HostileHostTest, LocalFileOfAMillionNestingLevels) {
  const std::string nested = std::string(kDeep, '[') + std::string(kDeep, ']');
  const std::string config = HelloConfig(7);
  const std::string local =
      WriteConfigFile("deep.json", R"({"deep": )" + nested + ", " + config.substr(1));
  CapturedOutput out;
  ASSERT_TRUE(CaptureUpdates(
      host(), [&] { InitEngin(local); }, out));
  EXPECT_NE(SplitInitOutput(out.out).load.find("use local config. version=7"), std::string::npos);
  EXPECT_EQ(Ask("hi").version, 7);

  // Never closed: no configuration, and the engine before stays.
  const std::string open = WriteConfigFile("open.json", "{\"deep\": " + std::string(kDeep, '['));
  out = CaptureOutput([&] { InitEngin(open); });
  EXPECT_NE(out.out.find("json is error."), std::string::npos);
  EXPECT_EQ(Ask("hi").version, 7);
}

TEST_F(HostileHostTest, GrayValueOfAMegabyte) {
  struct Case {
    const char* what;
    std::string value;
    std::string ending;  // the run's last message
  };
  const std::string letters(kMegabyte, 'x');
  const std::string padding = "\"pad\": \"" + letters + "\"";
  const Case cases[] = {
      {"a megabyte of letters", letters, "json is error. data=" + letters},
      {"a megabyte of brackets", std::string(kMegabyte, '['),
       "json is error. data=" + std::string(kMegabyte, '[')},
      {"the running version with a megabyte of padding",
       R"({"version": 7, "url": "u", )" + padding + "}", "version is same. 7"},
      {"a version that is not a number, padded", R"({"version": "7", "url": "u", )" + padding + "}",
       R"(json is error. data={"version": "7", "url": "u", )" + padding + "}"},
  };
  for (const Case& c : cases) {
    host().Reset();
    host().gray().SetValue(c.value);
    const auto out = CaptureOutput([&] { RunConfigUpdate(7, &ReadsAsConfig); });
    ASSERT_GE(out.out.size(), c.ending.size()) << c.what;
    EXPECT_EQ(out.out.substr(out.out.size() - c.ending.size()), c.ending) << c.what;
    EXPECT_TRUE(host().http().Requests().empty()) << c.what;
  }

  // A megabyte URL is requested as it is, and a megabyte configuration
  // stored as it is; a megabyte of noise is not stored over it.
  host().Reset();
  const std::string url = "http://h/" + letters;
  const std::string config = R"({"version": 8, )" + padding + "}";
  struct Download {
    std::string body;
    std::string stored;
  };
  for (const Download& d : {Download{config, config}, Download{NoiseBytes(kMegabyte), config}}) {
    host().gray().SetValue(R"({"version": 8, "url": ")" + url + "\"}");
    host().http().AnswerWithBody(d.body);
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { RunConfigUpdate(7, &ReadsAsConfig); }, out));
    const auto requests = host().http().Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().url, url);
    EXPECT_EQ(host().kv().Stored(kStoredConfigKey), d.stored);
  }
}

}  // namespace
}  // namespace lumen
