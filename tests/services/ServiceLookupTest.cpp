// The service holder and the lookups, seen through the stored-configuration
// read and write, with the test host attached.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CorvelLumenNlu.h"
#include "services/HostFixture.h"
#include "services/ServiceHolder.h"
#include "services/ServiceLookup.h"
#include "services/StoredConfig.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using testing::CaptureOutput;
using testing::HostTest;
using testing::LookupLines;
using testing::TestHost;

constexpr char kKey[] = "corvel_nlu_remote_config";

using ServiceLookupTest = HostTest;

TEST_F(ServiceLookupTest, SecondManagerIsRefusedAndGetsNoReference) {
  testing::TestServiceManager other;
  EXPECT_FALSE(AttachServiceManager(other.Address()));
  EXPECT_FALSE(AttachServiceManager(0));
  EXPECT_EQ(other.AddRefs(), 0);
  EXPECT_EQ(other.Releases(), 0);
  // The first manager keeps its one reference and stays in use.
  EXPECT_EQ(host().manager().AddRefs(), 1);
  EXPECT_EQ(host().manager().Releases(), 0);
  EXPECT_EQ(ServiceHolder::Instance().GetServiceManager().get(), &host().manager());
}

struct ReadCase {
  const char* label;
  std::function<void(TestHost&)> setUp;
  bool result;
  std::string text;  // what the out-parameter holds afterwards (it starts as "before")
  std::string tail;  // the messages after the storage lookup
};

TEST_F(ServiceLookupTest, ReadStoredConfig) {
  const ReadCase cases[] = {
      {"stored text", [](TestHost& h) { h.kv().Put(kKey, R"({"version": 3})"); }, true,
       R"({"version": 3})", ""},
      {"stored text that is not JSON comes back unchanged",
       [](TestHost& h) { h.kv().Put(kKey, "not json\x01"); }, true, "not json\x01", ""},
      {"nothing stored", [](TestHost&) {}, false, "", ""},
      {"empty text stored", [](TestHost& h) { h.kv().Put(kKey, ""); }, false, "", ""},
      {"no storage service", [](TestHost& h) { h.OfferStorage(false); }, false, "before",
       "storage is null"},
      {"service without the storage interface",
       [](TestHost& h) { h.storageService().OfferInterface(false); }, false, "before",
       "storage is null"},
      // The lookup hands the holder's pointer on untested; the caller tests
      // it and lets the holder go.
      {"service whose interface holder holds no pointer",
       [](TestHost& h) { h.storageService().HoldNullInterface(true); }, false, "before",
       "storage is null"},
      {"storage service without key/value storage",
       [](TestHost& h) { h.storage().OfferKvStorage(false); }, false, "before",
       "kv_storage is null"},
  };
  for (const ReadCase& c : cases) {
    host().Reset();
    c.setUp(host());
    std::string text = "before";
    bool result = false;
    auto out = CaptureOutput([&] { result = ReadStoredConfig(text); });
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(text, c.text) << c.label;
    EXPECT_EQ(out.out, LookupLines<cp::StorageServiceInterface>(host()) + c.tail) << c.label;
    EXPECT_EQ(host().storageService().LiveHolders(), 0) << c.label;
  }
}

struct WriteCase {
  const char* label;
  std::function<void(TestHost&)> setUp;
  bool result;
  bool stored;
  std::string tail;
  std::string err;
};

TEST_F(ServiceLookupTest, WriteStoredConfig) {
  const WriteCase cases[] = {
      {"stored", [](TestHost&) {}, true, true, "", ""},
      // A refused write never passes in silence.
      {"storage refuses", [](TestHost& h) { h.kv().RefuseWrites(true); }, false, false, "",
       "stored config write failed: the key/value storage refused it\n"},
      {"no storage service", [](TestHost& h) { h.OfferStorage(false); }, false, false,
       "storage is null", ""},
      {"storage service without key/value storage",
       [](TestHost& h) { h.storage().OfferKvStorage(false); }, false, false, "kv_storage is null",
       ""},
  };
  const std::string text = "[\"any text\" %s %n";
  for (const WriteCase& c : cases) {
    host().Reset();
    c.setUp(host());
    bool result = false;
    auto out = CaptureOutput([&] { result = WriteStoredConfig(text); });
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(host().kv().Stored(kKey).has_value(), c.stored) << c.label;
    if (c.stored) {
      EXPECT_EQ(*host().kv().Stored(kKey), text) << c.label;
    }
    EXPECT_EQ(out.out, LookupLines<cp::StorageServiceInterface>(host()) + c.tail) << c.label;
    EXPECT_EQ(out.err, c.err) << c.label;
  }
}

TEST_F(ServiceLookupTest, StorageFailureCountsAsNoStoredText) {
  host().kv().Fail(true);
  std::string text = "before";
  bool read = true;
  bool written = true;
  auto out = CaptureOutput([&] {
    read = ReadStoredConfig(text);
    written = WriteStoredConfig("x");
  });
  EXPECT_FALSE(read);
  EXPECT_FALSE(written);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(out.err,
            "stored config read failed: storage down\nstored config "
            "write failed: storage down\n");
}

// The result of a lookup keeps the host's interface holder alive, and only
// the result does.
TEST_F(ServiceLookupTest, ResultKeepsTheInterfaceHolderAlive) {
  std::shared_ptr<cp::StorageServiceInterface> storage;
  CaptureOutput([&] { storage = GetStorageService(); });
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage.get(), &host().storage());
  EXPECT_EQ(host().storageService().LiveHolders(), 1);
  auto copy = storage;
  storage.reset();
  EXPECT_EQ(host().storageService().LiveHolders(), 1);
  copy.reset();
  EXPECT_EQ(host().storageService().LiveHolders(), 0);
}

}  // namespace
}  // namespace lumen
