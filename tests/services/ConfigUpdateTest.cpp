// The update run: reading the gray entry, deciding whether to download, the
// download's callbacks, and the stored text taking effect at the next start.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CorvelLumenNlu.h"
#include "config/ConfigJsonReader.h"
#include "engine/GlobalEngine.h"
#include "services/ConfigUpdate.h"
#include "services/HostFixture.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using testing::CapturedOutput;
using testing::CaptureOutput;
using testing::CaptureUpdates;
using testing::ConfigText;
using testing::HostTest;
using testing::LookupLines;
using testing::SplitInitOutput;
using testing::TestHost;
using testing::WriteConfigFile;

constexpr char kKey[] = "corvel_nlu_remote_config";

std::string GrayLookup(TestHost& h) {
  return "config update." + LookupLines<cp::GrayServiceInterface>(h);
}
std::string HttpLookup(TestHost& h) { return LookupLines<cp::HttpServiceInterface>(h); }
std::string StorageLookup(TestHost& h) { return LookupLines<cp::StorageServiceInterface>(h); }

using ConfigUpdateTest = HostTest;

struct GrayCase {
  std::string value;
  long long running;
  std::string ending;  // the run's last message
};

// Gray values that end the run before any download.
TEST_F(ConfigUpdateTest, GrayValuesThatEndTheRun) {
  using namespace std::string_literals;
  const GrayCase cases[] = {
      {"", 7, "value is empty."},
      {"not json", 7, "json is error. data=not json"},
      {R"([7, "u"])", 7, R"(json is error. data=[7, "u"])"},
      {R"({"url": "u"})", 7, R"(json is error. data={"url": "u"})"},
      {R"({"version": "7", "url": "u"})", 7, R"(json is error. data={"version": "7", "url": "u"})"},
      {R"({"version": 7.5, "url": "u"})", 7, R"(json is error. data={"version": 7.5, "url": "u"})"},
      {R"({"version": 9223372036854775808, "url": "u"})", 7,
       R"(json is error. data={"version": 9223372036854775808, "url": "u"})"},
      {R"({"version": 7})", 7, R"(json is error. data={"version": 7})"},
      // "url" is checked before the versions are compared.
      {R"({"version": 7, "url": 3})", 7, R"(json is error. data={"version": 7, "url": 3})"},
      {R"({"version": 7, "url": "u"} 1)", 7, R"(json is error. data={"version": 7, "url": "u"} 1)"},
      {R"({"version": 7, "url": "u"})", 7, "version is same. 7"},
      {R"({"version": -3, "url": "u", "extra": [1]})", -3, "version is same. -3"},
      // Of two members with one name the first counts.
      {R"({"version": 7, "version": "x", "url": "u"})", 7, "version is same. 7"},
      {R"({"version": "x", "version": 7, "url": "u"})", 7,
       R"(json is error. data={"version": "x", "version": 7, "url": "u"})"},
      // The value is a zero-terminated text.
      {R"({"version": 7, "url": "u"})"s + '\0' + "garbage", 7, "version is same. 7"},
      // Text from the gray service only ever fills a placeholder.
      {"%s%n%lld", 7, "json is error. data=%s%n%lld"},
      // Nor can it end the line and forge another, or show a credential.
      {"{\"version\": 7,\r\nuse remote config. version=9\x1b[2J", 7,
       R"(json is error. data={"version": 7,\r\nuse remote config. version=9\x1b[2J)"},
      {R"({"version": "7", "url": "https:\/\/u:p@h\/c#access_token=t", "token": "s"})", 7,
       R"(json is error. data={"version": "7", "url": "https:\/\/***@h\/c#access_token=***", "token": "***"})"},
      {R"({"version": "7", "url": "\/\/u:p w@h\/c?usertoken=t", "jwt": "s"})", 7,
       R"(json is error. data={"version": "7", "url": "\/\/***@h\/c?usertoken=***", "jwt": "***"})"},
  };
  for (const GrayCase& c : cases) {
    host().Reset();
    host().gray().SetValue(c.value);
    auto out = CaptureOutput([&] { RunConfigUpdate(c.running, &ReadsAsConfig); });
    EXPECT_EQ(out.out, GrayLookup(host()) + c.ending) << c.value;
    EXPECT_TRUE(host().http().Requests().empty()) << c.value;
    const auto calls = host().gray().Calls();
    ASSERT_EQ(calls.size(), 1u) << c.value;
    EXPECT_EQ(calls[0].nameSpace, "corvel");
    EXPECT_EQ(calls[0].key, "lumen_nlu_config");
    EXPECT_EQ(calls[0].defaultValue, "");
  }
}

TEST_F(ConfigUpdateTest, NoGrayService) {
  host().OfferGray(false);
  auto out = CaptureOutput([&] { RunConfigUpdate(7, &ReadsAsConfig); });
  EXPECT_EQ(out.out, GrayLookup(host()) + "gray is null.");
  EXPECT_TRUE(host().gray().Calls().empty());
}

struct DownloadCase {
  const char* label;
  std::function<void(TestHost&)> setUp;
  std::function<std::string(TestHost&)> afterAnnouncement;  // the messages that follow it
  std::string err;                                          // on standard error
  std::optional<std::string> stored;                        // afterwards; "old" before
  bool requested;
};

TEST_F(ConfigUpdateTest, DownloadOutcomes) {
  using namespace std::string_literals;
  const std::string config = ConfigText(7);
  const std::string notJson = "<html>not a configuration</html>\n";
  const std::string notStored =
      "downloaded config not stored: the body does not read as a "
      "configuration; the stored copy stays\n";
  const auto stores = [](TestHost& h) {
    return HttpLookup(h) + "http request success." + StorageLookup(h);
  };
  const auto refuses = [](TestHost& h) { return HttpLookup(h) + "http request success."; };
  const DownloadCase cases[] = {
      {"a configuration is stored unchanged", [&](TestHost& h) { h.http().AnswerWithBody(config); },
       stores, "", config, true},
      // What the next start would not read is never stored: the last good
      // copy stays.
      {"a body that is not JSON", [&](TestHost& h) { h.http().AnswerWithBody(notJson); }, refuses,
       notStored, "old", true},
      {"an empty body", [](TestHost& h) { h.http().AnswerWithBody(""); }, refuses,
       "downloaded config not stored: the body is empty; the stored copy "
       "stays\n",
       "old", true},
      {"a body that ends at its first byte",
       [](TestHost& h) { h.http().AnswerWithBody("\0"s + ConfigText(7)); }, refuses, notStored,
       "old", true},
      {"a configuration cut off",
       [&](TestHost& h) { h.http().AnswerWithBody(config.substr(0, 5)); }, refuses, notStored,
       "old", true},
      {"a vocabulary name that is not UTF-8",
       [](TestHost& h) { h.http().AnswerWithBody(R"({"vocabMap": {"\xC3": ["a"]}})"); }, refuses,
       notStored, "old", true},
      {"error stores nothing", [](TestHost& h) { h.http().AnswerWithError("timed out %s"); },
       [](TestHost& h) { return HttpLookup(h) + "http request error. timed out %s"; }, "", "old",
       true},
      {"an error text cannot forge a line",
       [](TestHost& h) { h.http().AnswerWithError("refused\nhttp request success.\x1b[1A"); },
       [](TestHost& h) {
         return HttpLookup(h) + "http request error. refused\\nhttp request success.\\x1b[1A";
       },
       "", "old", true},
      {"no HTTP service", [](TestHost& h) { h.OfferHttp(false); },
       [](TestHost& h) { return HttpLookup(h) + "http is null."; }, "", "old", false},
      {"no key/value storage when the answer comes",
       [&](TestHost& h) {
         h.http().AnswerWithBody(config);
         h.storage().OfferKvStorage(false);
       },
       [&](TestHost& h) { return stores(h) + "kv_storage is null"; }, "", "old", true},
      {"no storage service when the answer comes",
       [&](TestHost& h) {
         h.http().AnswerWithBody(config);
         h.OfferStorage(false);
       },
       [&](TestHost& h) { return stores(h) + "storage is null"; }, "", "old", true},
      {"the storage refuses the write",
       [&](TestHost& h) {
         h.http().AnswerWithBody(config);
         h.kv().RefuseWrites(true);
       },
       stores, "stored config write failed: the key/value storage refused it\n", "old", true},
  };
  for (const DownloadCase& c : cases) {
    host().Reset();
    host().kv().Put(kKey, "old");
    host().gray().SetValue(R"({"version": 7, "url": "http://h/c.json"})");
    c.setUp(host());
    CapturedOutput out;
    // A lower published version than the running one is downloaded too.
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { RunConfigUpdate(9, &ReadsAsConfig); }, out))
        << c.label;
    EXPECT_EQ(out.out, GrayLookup(host()) + "update new config. url=http://h/c.json, version=7" +
                           c.afterAnnouncement(host()))
        << c.label;
    EXPECT_EQ(out.err, c.err) << c.label;
    EXPECT_EQ(host().kv().Stored(kKey), c.stored) << c.label;
    const auto requests = host().http().Requests();
    ASSERT_EQ(requests.size(), c.requested ? 1u : 0u) << c.label;
    if (!c.requested) continue;
    EXPECT_EQ(requests[0].url, "http://h/c.json");
    EXPECT_EQ(requests[0].method, 1);
    EXPECT_TRUE(requests[0].headers.empty());
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].contentType, "");
    EXPECT_EQ(requests[0].savePath, "");
    EXPECT_FALSE(requests[0].followRedirects);
    EXPECT_EQ(requests[0].timeoutSeconds, 300);
  }
}

struct UrlCase {
  std::string grayUrl;  // as written in the JSON value
  std::string logged;   // in "update new config. url=%s"
  std::string requested;
};

TEST_F(ConfigUpdateTest, UrlAsRequestedAndAsLogged) {
  const UrlCase cases[] = {
      // The URL is taken up to its first zero character.
      {R"(http://h/a\u0000b)", "http://h/a", "http://h/a"},
      // Credentials are requested as given but never logged.
      {"https://user:pw@h/c.json?v=2&token=abc", "https://***@h/c.json?v=2&token=***",
       "https://user:pw@h/c.json?v=2&token=abc"},
      {"HTTP:/user:pw@h/c", "HTTP:/***@h/c", "HTTP:/user:pw@h/c"},
      {"tok@h/c", "***@h/c", "tok@h/c"},
      // A URL cannot end the line and forge another.
      {R"(http://h/c\r\nhttp request success.)", R"(http://h/c\r\nhttp request success.)",
       "http://h/c\r\nhttp request success."},
  };
  for (const UrlCase& c : cases) {
    host().Reset();
    host().gray().SetValue(R"({"version": 8, "url": ")" + c.grayUrl + R"("})");
    host().http().AnswerWithError("down");
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { RunConfigUpdate(1, &ReadsAsConfig); }, out));
    EXPECT_NE(out.out.find("update new config. url=" + c.logged + ", version=8"), std::string::npos)
        << out.out;
    const auto requests = host().http().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, c.requested);
  }
}

// Exceptions from the host's services end the run or the callback with a
// line on standard error; nothing is thrown into the host.
TEST_F(ConfigUpdateTest, HostExceptionsAreContained) {
  host().gray().Fail(true);
  auto out = CaptureOutput([] { RunConfigUpdate(1, &ReadsAsConfig); });
  EXPECT_EQ(out.out, GrayLookup(host()));
  EXPECT_EQ(out.err, "config update failed: gray down\n");

  host().Reset();
  host().gray().SetValue(R"({"version": 2, "url": "u"})");
  host().http().AnswerWithBody(ConfigText(2));
  host().kv().Fail(true);
  ASSERT_TRUE(CaptureUpdates(
      host(), [&] { RunConfigUpdate(1, &ReadsAsConfig); }, out));
  EXPECT_TRUE(out.out.ends_with("http request success." + StorageLookup(host()))) << out.out;
  EXPECT_EQ(out.err, "stored config write failed: storage down\n");
}

struct InitUpdateCase {
  const char* label;
  std::function<void(TestHost&)> setUp;
  // The storage's own message when it cannot be reached ("" when it can),
  // printed at the load and again at the store.
  std::string unreachable;
  // The update run's messages after the gray lookup.
  std::function<std::string(TestHost&)> update;
  std::optional<std::string> stored;  // under the stored-configuration key afterwards
};

// Every outcome of the update run as a host sees it: started by InitEngin,
// with the exact messages of the configuration choice and of the run.
TEST_F(ConfigUpdateTest, EveryOutcomeThroughInitEngin) {
  const std::string announce = "update new config. url=http://h/c.json, version=7";
  const std::string body = ConfigText(7);
  const InitUpdateCase cases[] = {
      // The run holds the gray lookup's result until it ends, so a holder
      // whose interface pointer is null still marks the run's end.
      {"gray service holding no interface",
       [](TestHost& h) { h.grayService().HoldNullInterface(true); }, "",
       [](TestHost&) { return std::string("gray is null."); }, std::nullopt},
      {"gray entry empty", [](TestHost& h) { h.gray().SetValue(""); }, "",
       [](TestHost&) { return std::string("value is empty."); }, std::nullopt},
      {"gray value not an object", [](TestHost& h) { h.gray().SetValue(R"([7, "u"])"); }, "",
       [](TestHost&) { return std::string(R"(json is error. data=[7, "u"])"); }, std::nullopt},
      {"published version equals the running one",
       [](TestHost& h) { h.gray().SetValue(R"({"version": 9, "url": "u"})"); }, "",
       [](TestHost&) { return std::string("version is same. 9"); }, std::nullopt},
      {"no HTTP service", [](TestHost& h) { h.OfferHttp(false); }, "",
       [&](TestHost& h) { return announce + HttpLookup(h) + "http is null."; }, std::nullopt},
      {"HTTP service holding no interface",
       [](TestHost& h) { h.httpService().HoldNullInterface(true); }, "",
       [&](TestHost& h) { return announce + HttpLookup(h) + "http is null."; }, std::nullopt},
      {"download fails", [](TestHost& h) { h.http().AnswerWithError("refused"); }, "",
       [&](TestHost& h) { return announce + HttpLookup(h) + "http request error. refused"; },
       std::nullopt},
      {"download succeeds", [&](TestHost& h) { h.http().AnswerWithBody(body); }, "",
       [&](TestHost& h) {
         return announce + HttpLookup(h) + "http request success." + StorageLookup(h);
       },
       body},
      {"no key/value storage at store time",
       [&](TestHost& h) {
         h.http().AnswerWithBody(body);
         h.storage().OfferKvStorage(false);
       },
       "kv_storage is null",
       [&](TestHost& h) {
         return announce + HttpLookup(h) + "http request success." + StorageLookup(h) +
                "kv_storage is null";
       },
       std::nullopt},
      {"no storage service at store time",
       [&](TestHost& h) {
         h.http().AnswerWithBody(body);
         h.OfferStorage(false);
       },
       "storage is null",
       [&](TestHost& h) {
         return announce + HttpLookup(h) + "http request success." + StorageLookup(h) +
                "storage is null";
       },
       std::nullopt},
  };
  const std::string local = WriteConfigFile("version9.json", ConfigText(9));
  for (const InitUpdateCase& c : cases) {
    host().Reset();
    host().gray().SetValue(R"({"version": 7, "url": "http://h/c.json"})");
    c.setUp(host());
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.label;
    const auto parts = SplitInitOutput(out.out);
    EXPECT_EQ(parts.load, StorageLookup(host()) + c.unreachable +
                              "remote config load faileduse local config. version=9")
        << c.label;
    EXPECT_EQ(parts.update, GrayLookup(host()) + c.update(host())) << c.label;
    EXPECT_EQ(out.err, "") << c.label;
    EXPECT_EQ(host().kv().Stored(kKey), c.stored) << c.label;
    ASSERT_NE(CurrentEngine(), nullptr) << c.label;
    EXPECT_EQ(CurrentEngine()->version, 9) << c.label;
  }
}

// The version the update thread compares with is the loaded one, also at
// the ends of the signed 64-bit range.
TEST_F(ConfigUpdateTest, UpdateThreadGetsTheLoadedVersion) {
  const long long versions[] = {INT64_MIN, -1, INT64_MAX};
  for (const long long version : versions) {
    host().Reset();
    host().gray().SetValue(R"({"version": )" + std::to_string(version) + R"(, "url": "u"})");
    const std::string local = WriteConfigFile("extreme.json", ConfigText(version));
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << version;
    EXPECT_EQ(SplitInitOutput(out.out).update,
              GrayLookup(host()) + "version is same. " + std::to_string(version))
        << version;
  }
}

struct NextStartCase {
  const char* label;
  std::string downloaded;
  std::string nextLoad;  // after the storage lookup
  long long nextVersion;
  std::string nextUpdateEnding;
};

// Through the exports: InitEngin's thread downloads the published
// configuration, the running engine keeps its own, and the next InitEngin
// judges the stored text.
TEST_F(ConfigUpdateTest, DownloadTakesEffectAtTheNextInitEngin) {
  const NextStartCase cases[] = {
      {"a configuration", ConfigText(6), "use remote config. version=6", 6, "version is same. 6"},
      // A download that reads as a configuration however little it holds
      // (its version 0 differs from the published 6: downloaded again).
      {"an empty object", "{}", "use remote config. version=0", 0, ""},
  };
  const std::string local = WriteConfigFile("version5.json", ConfigText(5));
  const std::string url = "http://h/v6.json";
  for (const NextStartCase& c : cases) {
    host().Reset();
    host().gray().SetValue(R"({"version": 6, "url": ")" + url + R"("})");
    host().http().AnswerWithBody(c.downloaded);
    const std::string download = "update new config. url=" + url + ", version=6" +
                                 HttpLookup(host()) + "http request success." +
                                 StorageLookup(host());

    CapturedOutput first;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, first))
        << c.label;
    EXPECT_EQ(SplitInitOutput(first.out).load,
              StorageLookup(host()) + "remote config load faileduse local config. version=5")
        << c.label;
    EXPECT_EQ(SplitInitOutput(first.out).update, GrayLookup(host()) + download) << c.label;
    EXPECT_EQ(host().kv().Stored(kKey), c.downloaded) << c.label;

    // Nothing was applied to the running engine.
    const EnginePtr running = CurrentEngine();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->version, 5) << c.label;
    NluResult answer;
    CaptureOutput([&] { Process("hello", answer); });
    EXPECT_EQ(answer.version, 5) << c.label;

    CapturedOutput second;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, second))
        << c.label;
    EXPECT_EQ(SplitInitOutput(second.out).load, StorageLookup(host()) + c.nextLoad) << c.label;
    // Each run compares against the version its own InitEngin loaded.
    const std::string nextUpdate = c.nextUpdateEnding.empty() ? download : c.nextUpdateEnding;
    EXPECT_EQ(SplitInitOutput(second.out).update, GrayLookup(host()) + nextUpdate) << c.label;
    ASSERT_NE(CurrentEngine(), running) << c.label;
    EXPECT_EQ(CurrentEngine()->version, c.nextVersion) << c.label;
    CaptureOutput([&] { Process("hello", answer); });
    EXPECT_EQ(answer.version, c.nextVersion) << c.label;
  }
}

struct BadDownloadCase {
  const char* label;
  std::string body;
  std::string why;  // in the line on standard error
};

// A bad publish never costs a device its last good configuration: after a
// good download, a published text the next start could not read is not
// stored, and the following starts use the kept copy.
TEST_F(ConfigUpdateTest, BadDownloadKeepsTheLastGoodStoredCopy) {
  using namespace std::string_literals;
  const std::string notRead = "the body does not read as a configuration";
  const BadDownloadCase cases[] = {
      {"not JSON", "<html>moved</html>", notRead},
      {"empty", "", "the body is empty"},
      {"cut off", ConfigText(7).substr(0, 9), notRead},
      {"behind a zero byte", "\0"s + ConfigText(7), notRead},
      {"a slot tag that is not UTF-8",
       R"({"version": 7, "intentMap": {"i": {"slots": [{"tag": "\xFF"}]}}})", notRead},
  };
  const std::string local = WriteConfigFile("version5.json", ConfigText(5));
  const std::string good = ConfigText(6);
  for (const BadDownloadCase& c : cases) {
    host().Reset();
    host().gray().SetValue(R"({"version": 6, "url": "http://h/v6.json"})");
    host().http().AnswerWithBody(good);
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.label;
    ASSERT_EQ(host().kv().Stored(kKey), good) << c.label;

    host().gray().SetValue(R"({"version": 7, "url": "http://h/v7.json"})");
    host().http().AnswerWithBody(c.body);
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.label;
    EXPECT_EQ(SplitInitOutput(out.out).load, StorageLookup(host()) + "use remote config. version=6")
        << c.label;
    EXPECT_EQ(SplitInitOutput(out.out).update,
              GrayLookup(host()) + "update new config. url=http://h/v7.json, version=7" +
                  HttpLookup(host()) + "http request success.")
        << c.label;
    EXPECT_EQ(out.err, "downloaded config not stored: " + c.why + "; the stored copy stays\n")
        << c.label;
    EXPECT_EQ(host().kv().Stored(kKey), good) << c.label;

    // The next start, and its answers, still come from the kept copy.
    host().gray().SetValue(R"({"version": 6, "url": "http://h/v6.json"})");
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.label;
    EXPECT_EQ(SplitInitOutput(out.out).load, StorageLookup(host()) + "use remote config. version=6")
        << c.label;
    NluResult answer;
    CaptureOutput([&] { Process("hello", answer); });
    EXPECT_EQ(answer.version, 6) << c.label;
  }
}

}  // namespace
}  // namespace lumen
