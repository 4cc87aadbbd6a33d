// An in-memory host for the library's service interfaces: a key/value
// storage, a gray service with a settable value, an HTTP service that
// records requests and answers them on threads of its own, and a service
// manager that counts its references. Each service can be withdrawn or made
// to fail on demand.
//
// Waiting for the update thread: a run that found the gray service holds
// that service's interface until it ends, after its last message, so a
// release of the gray interface marks the end of one run. Downloads are
// answered on the HTTP service's own threads; their end is counted there.
// Tests wait on these counts, never on time.
#ifndef LUMEN_TESTS_SUPPORT_TEST_HOST_H_
#define LUMEN_TESTS_SUPPORT_TEST_HOST_H_

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cp/ServiceInterfaces.h"

namespace lumen::testing {

// A download answer as the HTTP service hands it to the callback.
class TestResponse : public cp::ResponseInterface {
 public:
  TestResponse(std::string body, std::string error)
      : body_(std::move(body)), error_(std::move(error)) {}
  std::string body() override { return body_; }
  std::string error() override { return error_; }

 private:
  const std::string body_;
  const std::string error_;
};

// A count of events that tests wait for: a latch that can be reused.
class EventCount {
 public:
  void Notify();
  int Count() const;
  // True once at least count events have happened. Gives up, false, only
  // after a minute, so that a fault fails the test instead of hanging it.
  bool WaitFor(int count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int count_ = 0;
};

class TestKvStorage : public cp::KvStorageInterface {
 public:
  std::string get(const std::string& key) override;
  bool set(const std::string& key, const std::string& value) override;

  void Put(const std::string& key, const std::string& value);
  std::optional<std::string> Stored(const std::string& key) const;
  int Writes() const;
  // set() answers false and stores nothing.
  void RefuseWrites(bool refuse);
  // get() and set() throw std::runtime_error("storage down").
  void Fail(bool fail);
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  int writes_ = 0;
  bool refuseWrites_ = false;
  bool fail_ = false;
};

class TestStorageService : public cp::StorageServiceInterface {
 public:
  std::shared_ptr<cp::KvStorageInterface> getKvStorage() override;

  TestKvStorage& kv() { return *kv_; }
  // Whether getKvStorage() answers the storage or null.
  void OfferKvStorage(bool offer);

 private:
  const std::shared_ptr<TestKvStorage> kv_ = std::make_shared<TestKvStorage>();
  std::atomic<bool> offerKv_ = true;
};

class TestGrayService : public cp::GrayServiceInterface {
 public:
  struct Call {
    std::string nameSpace;
    std::string key;
    std::string defaultValue;
  };

  std::string getConfig(const std::string& nameSpace, const std::string& key,
                        const std::string& defaultValue) override;

  void SetValue(std::string value);
  // getConfig() throws std::runtime_error("gray down").
  void Fail(bool fail);
  std::vector<Call> Calls() const;
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::string value_;
  bool fail_ = false;
  std::vector<Call> calls_;
};

// Everything a request answered, read at the moment it was made.
struct RecordedRequest {
  std::string url;
  int32_t method = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string contentType;
  std::string savePath;
  bool followRedirects = true;
  int32_t timeoutSeconds = 0;
};

class TestHttpService : public cp::HttpServiceInterface {
 public:
  ~TestHttpService() override;

  // Records the request and answers it on a new thread, which holds both
  // objects until the callback has returned.
  bool request(std::shared_ptr<cp::RequestInterface>& request,
               std::shared_ptr<cp::ResponseCallback>& callback) override;

  // How the next requests are answered: onSuccess with this body, or
  // onError with this error text.
  void AnswerWithBody(std::string body);
  void AnswerWithError(std::string error);

  std::vector<RecordedRequest> Requests() const;
  // True once every request made so far has had its callback return.
  bool WaitUntilAnswered() const;
  // Joins the answering threads and forgets the requests.
  void Reset();

 private:
  mutable std::mutex mutex_;
  bool succeed_ = true;
  std::string answer_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> workers_;
  int made_ = 0;  // requests ever made; answered_ counts the same way
  EventCount answered_;
};

// A service offering one interface under one lookup name.
class TestService : public cp::ServiceInterface {
 public:
  TestService(std::string lookupName, void* iface);

  std::shared_ptr<cp::InterfaceHolder> getInterface(const std::string& typeName) override;

  // Whether getInterface() answers a holder for the lookup name or null.
  void OfferInterface(bool offer);
  // Whether the holders it answers hold a null interface pointer (get()
  // answers null) instead of the interface.
  void HoldNullInterface(bool holdNull);
  // Holders handed out and not yet released.
  int LiveHolders() const;
  const EventCount& Released() const { return released_; }

 private:
  class Holder;

  const std::string lookupName_;
  void* const iface_;
  std::atomic<bool> offerInterface_ = true;
  std::atomic<bool> holdNull_ = false;
  std::atomic<int> live_ = 0;
  EventCount released_;
};

class TestServiceManager : public cp::ServiceManagerInterface {
 public:
  std::shared_ptr<cp::ServiceInterface> getService(const std::string& name) override;
  void addRef() override;
  void release() override;

  // The value a host passes to AttachServiceManager.
  int64_t Address() { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }
  void Offer(const std::string& name, std::shared_ptr<cp::ServiceInterface> service);
  void Withdraw(const std::string& name);
  int AddRefs() const { return addRefs_; }
  int Releases() const { return releases_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<cp::ServiceInterface>> services_;
  std::atomic<int> addRefs_ = 0;
  std::atomic<int> releases_ = 0;
};

class TestHost {
 public:
  TestHost();

  // Every service offered with its interface, a key/value storage holding
  // nothing, an empty gray value, downloads answered with an empty body,
  // and no failures. Joins the threads of earlier downloads first. The
  // manager's reference counts are kept.
  void Reset();

  TestServiceManager& manager() { return manager_; }
  TestStorageService& storage() { return *storage_; }
  TestKvStorage& kv() { return storage_->kv(); }
  TestGrayService& gray() { return *gray_; }
  TestHttpService& http() { return *http_; }
  TestService& storageService() { return *storageService_; }
  TestService& grayService() { return *grayService_; }
  TestService& httpService() { return *httpService_; }

  void OfferStorage(bool offer);
  void OfferGray(bool offer);
  void OfferHttp(bool offer);
  bool OffersStorage() const { return offersStorage_; }
  bool OffersGray() const { return offersGray_; }
  bool OffersHttp() const { return offersHttp_; }

  // Runs fn, which starts `runs` update runs (each successful InitEngin
  // starts one), and waits until each run has ended and every download they
  // started has been answered. REQUIRES: the gray service is offered.
  ::testing::AssertionResult RunAndWaitForUpdates(const std::function<void()>& fn, int runs = 1);

 private:
  TestServiceManager manager_;
  const std::shared_ptr<TestStorageService> storage_ = std::make_shared<TestStorageService>();
  const std::shared_ptr<TestGrayService> gray_ = std::make_shared<TestGrayService>();
  const std::shared_ptr<TestHttpService> http_ = std::make_shared<TestHttpService>();
  std::shared_ptr<TestService> storageService_;
  std::shared_ptr<TestService> grayService_;
  std::shared_ptr<TestService> httpService_;
  bool offersStorage_ = false;
  bool offersGray_ = false;
  bool offersHttp_ = false;
};

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SUPPORT_TEST_HOST_H_
