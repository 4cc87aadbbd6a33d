#include "support/TestHost.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace lumen::testing {

namespace {

constexpr std::chrono::minutes kGiveUpAfter{1};

}  // namespace

// EventCount

void EventCount::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }
  changed_.notify_all();
}

int EventCount::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

bool EventCount::WaitFor(int count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kGiveUpAfter, [&] { return count_ >= count; });
}

// TestKvStorage

std::string TestKvStorage::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_) throw std::runtime_error("storage down");
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

bool TestKvStorage::set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_) throw std::runtime_error("storage down");
  if (refuseWrites_) return false;
  values_[key] = value;
  ++writes_;
  return true;
}

void TestKvStorage::Put(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
}

std::optional<std::string> TestKvStorage::Stored(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

int TestKvStorage::Writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

void TestKvStorage::RefuseWrites(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseWrites_ = refuse;
}

void TestKvStorage::Fail(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_ = fail;
}

void TestKvStorage::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.clear();
  writes_ = 0;
  refuseWrites_ = false;
  fail_ = false;
}

// TestStorageService

std::shared_ptr<cp::KvStorageInterface> TestStorageService::getKvStorage() {
  if (!offerKv_) return nullptr;
  return kv_;
}

void TestStorageService::OfferKvStorage(bool offer) { offerKv_ = offer; }

// TestGrayService

std::string TestGrayService::getConfig(const std::string& nameSpace, const std::string& key,
                                       const std::string& defaultValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(Call{nameSpace, key, defaultValue});
  if (fail_) throw std::runtime_error("gray down");
  return value_;
}

void TestGrayService::SetValue(std::string value) {
  std::lock_guard<std::mutex> lock(mutex_);
  value_ = std::move(value);
}

void TestGrayService::Fail(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_ = fail;
}

std::vector<TestGrayService::Call> TestGrayService::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void TestGrayService::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  value_.clear();
  fail_ = false;
  calls_.clear();
}

// TestHttpService

TestHttpService::~TestHttpService() { Reset(); }

bool TestHttpService::request(std::shared_ptr<cp::RequestInterface>& request,
                              std::shared_ptr<cp::ResponseCallback>& callback) {
  RecordedRequest recorded;
  recorded.url = request->url();
  recorded.method = request->method();
  recorded.headers = request->headers();
  recorded.body = request->body();
  recorded.contentType = request->contentType();
  recorded.savePath = request->savePath();
  recorded.followRedirects = request->followRedirects();
  recorded.timeoutSeconds = request->timeoutSeconds();

  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(recorded));
  ++made_;
  std::shared_ptr<cp::ResponseInterface> response =
      succeed_ ? std::make_shared<TestResponse>(answer_, "")
               : std::make_shared<TestResponse>("", answer_);
  workers_.emplace_back([this, succeed = succeed_, request, callback, response]() mutable {
    if (succeed) {
      callback->onSuccess(response);
    } else {
      callback->onError(response);
    }
    request.reset();
    callback.reset();
    answered_.Notify();
  });
  return true;
}

void TestHttpService::AnswerWithBody(std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  succeed_ = true;
  answer_ = std::move(body);
}

void TestHttpService::AnswerWithError(std::string error) {
  std::lock_guard<std::mutex> lock(mutex_);
  succeed_ = false;
  answer_ = std::move(error);
}

std::vector<RecordedRequest> TestHttpService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool TestHttpService::WaitUntilAnswered() const {
  int made = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    made = made_;
  }
  return answered_.WaitFor(made);
}

void TestHttpService::Reset() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  succeed_ = true;
  answer_.clear();
}

// TestService

class TestService::Holder : public cp::InterfaceHolder {
 public:
  Holder(void* iface, TestService& owner) : iface_(iface), owner_(owner) { ++owner_.live_; }
  ~Holder() override {
    --owner_.live_;
    owner_.released_.Notify();
  }
  void* get() override { return iface_; }

 private:
  void* const iface_;
  TestService& owner_;
};

TestService::TestService(std::string lookupName, void* iface)
    : lookupName_(std::move(lookupName)), iface_(iface) {}

std::shared_ptr<cp::InterfaceHolder> TestService::getInterface(const std::string& typeName) {
  if (!offerInterface_ || typeName != lookupName_) return nullptr;
  return std::make_shared<Holder>(holdNull_ ? nullptr : iface_, *this);
}

void TestService::OfferInterface(bool offer) { offerInterface_ = offer; }

void TestService::HoldNullInterface(bool holdNull) { holdNull_ = holdNull; }

int TestService::LiveHolders() const { return live_; }

// TestServiceManager

std::shared_ptr<cp::ServiceInterface> TestServiceManager::getService(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

void TestServiceManager::addRef() { ++addRefs_; }
void TestServiceManager::release() { ++releases_; }

void TestServiceManager::Offer(const std::string& name,
                               std::shared_ptr<cp::ServiceInterface> service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_[name] = std::move(service);
}

void TestServiceManager::Withdraw(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_.erase(name);
}

// TestHost

TestHost::TestHost()
    : storageService_(
          std::make_shared<TestService>(cp::StorageServiceInterface::kLookupName,
                                        static_cast<cp::StorageServiceInterface*>(storage_.get()))),
      grayService_(
          std::make_shared<TestService>(cp::GrayServiceInterface::kLookupName,
                                        static_cast<cp::GrayServiceInterface*>(gray_.get()))),
      httpService_(
          std::make_shared<TestService>(cp::HttpServiceInterface::kLookupName,
                                        static_cast<cp::HttpServiceInterface*>(http_.get()))) {
  Reset();
}

void TestHost::Reset() {
  http_->Reset();
  kv().Reset();
  storage_->OfferKvStorage(true);
  gray_->Reset();
  for (TestService* service : {storageService_.get(), grayService_.get(), httpService_.get()}) {
    service->OfferInterface(true);
    service->HoldNullInterface(false);
  }
  OfferStorage(true);
  OfferGray(true);
  OfferHttp(true);
}

void TestHost::OfferStorage(bool offer) {
  offersStorage_ = offer;
  if (offer) {
    manager_.Offer(cp::StorageServiceInterface::kLookupName, storageService_);
  } else {
    manager_.Withdraw(cp::StorageServiceInterface::kLookupName);
  }
}

void TestHost::OfferGray(bool offer) {
  offersGray_ = offer;
  if (offer) {
    manager_.Offer(cp::GrayServiceInterface::kLookupName, grayService_);
  } else {
    manager_.Withdraw(cp::GrayServiceInterface::kLookupName);
  }
}

void TestHost::OfferHttp(bool offer) {
  offersHttp_ = offer;
  if (offer) {
    manager_.Offer(cp::HttpServiceInterface::kLookupName, httpService_);
  } else {
    manager_.Withdraw(cp::HttpServiceInterface::kLookupName);
  }
}

::testing::AssertionResult TestHost::RunAndWaitForUpdates(const std::function<void()>& fn,
                                                          int runs) {
  if (!offersGray_ || grayService_->LiveHolders() != 0) {
    return ::testing::AssertionFailure()
           << "update runs can only be awaited while the gray service is offered and idle";
  }
  const int before = grayService_->Released().Count();
  fn();
  if (!grayService_->Released().WaitFor(before + runs)) {
    return ::testing::AssertionFailure() << "the update runs did not end";
  }
  if (!http_->WaitUntilAnswered()) {
    return ::testing::AssertionFailure() << "the downloads were not answered";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace lumen::testing
