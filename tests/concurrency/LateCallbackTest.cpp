// Download answers that arrive after the update run has ended, on threads
// of the host's own: the callback stores exactly the configuration it is
// given, and answers racing each other leave one whole body stored, never a
// mixture.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorvelLumenNlu.h"
#include "cp/ServiceInterfaces.h"
#include "services/HostFixture.h"
#include "services/StoredConfig.h"
#include "support/CaptureOutput.h"
#include "support/TestHost.h"

namespace lumen {
namespace {

using testing::CapturedOutput;
using testing::CaptureOutput;
using testing::CaptureUpdates;
using testing::HostTest;
using testing::TestResponse;
using testing::TestService;
using testing::WriteConfigFile;

// An HTTP service that answers nothing by itself: it keeps each request's
// callback for the test to call later, from wherever it likes.
class DeferredHttpService : public cp::HttpServiceInterface {
 public:
  bool request(std::shared_ptr<cp::RequestInterface>& request,
               std::shared_ptr<cp::ResponseCallback>& callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(request->url());
    callbacks_.push_back(callback);
    return true;
  }
  std::vector<std::shared_ptr<cp::ResponseCallback>> Callbacks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  std::vector<std::shared_ptr<cp::ResponseCallback>> callbacks_;
};

void Succeed(cp::ResponseCallback& callback, const std::string& body) {
  std::shared_ptr<cp::ResponseInterface> response = std::make_shared<TestResponse>(body, "");
  callback.onSuccess(response);
}

void Fail(cp::ResponseCallback& callback, const std::string& error) {
  std::shared_ptr<cp::ResponseInterface> response = std::make_shared<TestResponse>("", error);
  callback.onError(response);
}

// A configuration of about size bytes that only tag's answers carry.
std::string Body(char tag, size_t size) {
  return R"({"version": 1, "pad": ")" + std::string(size, tag) + R"("})";
}

class LateCallbackTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = std::make_shared<TestService>(cp::HttpServiceInterface::kLookupName,
                                             static_cast<cp::HttpServiceInterface*>(http_.get()));
    host().manager().Offer(cp::HttpServiceInterface::kLookupName, service_);
  }
  void TearDown() override {
    host().OfferHttp(true);  // the test host's own service again
    HostTest::TearDown();
  }

  const std::shared_ptr<DeferredHttpService> http_ = std::make_shared<DeferredHttpService>();
  std::shared_ptr<TestService> service_;
};

TEST_F(LateCallbackTest, AnswersAfterTheRunEndedStoreExactlyTheBody) {
  const std::string local = WriteConfigFile("local.json", R"({"version": 3})");
  host().gray().SetValue(R"({"version": 9, "url": "http://h/c.json"})");
  CapturedOutput out;
  // Waits until the update run has ended: the request is made, unanswered.
  ASSERT_TRUE(CaptureUpdates(
      host(), [&] { InitEngin(local); }, out));
  const auto callbacks = http_->Callbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  cp::ResponseCallback& callback = *callbacks[0];

  // Racing answers on four threads: one of the bodies, whole.
  std::vector<std::string> bodies;
  for (char tag : {'a', 'b', 'c', 'd'}) bodies.push_back(Body(tag, 256 * 1024));
  CaptureOutput([&] {
    std::vector<std::thread> answers;
    for (const std::string& body : bodies) answers.emplace_back([&] { Succeed(callback, body); });
    for (std::thread& t : answers) t.join();
  });
  const auto stored = host().kv().Stored(kStoredConfigKey);
  ASSERT_TRUE(stored.has_value());
  bool whole = false;
  for (const std::string& body : bodies) whole = whole || *stored == body;
  EXPECT_TRUE(whole) << "a mixture of bodies was stored";
  EXPECT_EQ(host().kv().Writes(), 4);

  // An error from yet another thread stores nothing.
  CaptureOutput([&] { std::thread([&] { Fail(callback, "timed out"); }).join(); });
  EXPECT_EQ(host().kv().Stored(kStoredConfigKey), stored);

  // Later answers replace the text byte for byte.
  for (const std::string& body : {Body('e', 3), Body('f', 1024 * 1024)}) {
    CaptureOutput([&] { std::thread([&] { Succeed(callback, body); }).join(); });
    EXPECT_EQ(host().kv().Stored(kStoredConfigKey), body) << body.size();
  }
}

}  // namespace
}  // namespace lumen
