// The HTTP service on libcurl, driven with requests of every kind the
// interface allows, against a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "LocalHttpServer.h"
#include "host/CurlHttpService.h"

namespace lumen::cli {
namespace {

using lumen::testing::LocalHttpServer;
using std::chrono::milliseconds;

class Request : public cp::RequestInterface {
 public:
  explicit Request(std::string url) : url_(std::move(url)) {}
  std::string url() override { return url_; }
  int32_t method() override { return method_; }
  std::map<std::string, std::string> headers() override { return headers_; }
  std::string body() override { return ""; }
  std::string contentType() override { return ""; }
  std::string savePath() override { return savePath_; }
  bool followRedirects() override { return follow_; }
  int32_t timeoutSeconds() override { return timeout_; }

  std::string url_;
  int32_t method_ = 1;
  std::map<std::string, std::string> headers_;
  std::string savePath_;
  bool follow_ = false;
  int32_t timeout_ = 300;
};

struct Reply {
  bool success = false;
  std::string text;  // body on success, error otherwise
  std::thread::id thread;
};

class Callback : public cp::ResponseCallback {
 public:
  void onSuccess(std::shared_ptr<cp::ResponseInterface>& r) override { Set(true, r->body()); }
  void onError(std::shared_ptr<cp::ResponseInterface>& r) override { Set(false, r->error()); }
  void onProgress(int64_t, int64_t) override {}
  std::future<Reply> future() { return promise_.get_future(); }

 private:
  void Set(bool success, std::string text) {
    promise_.set_value(Reply{success, std::move(text), std::this_thread::get_id()});
  }
  std::promise<Reply> promise_;
};

Reply Fetch(CurlHttpService& http, std::shared_ptr<Request> request) {
  auto callback = std::make_shared<Callback>();
  std::future<Reply> reply = callback->future();
  std::shared_ptr<cp::RequestInterface> r = request;
  std::shared_ptr<cp::ResponseCallback> c = callback;
  (void)http.request(r, c);
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return reply.get();
}

class CurlHttpServiceTest : public ::testing::Test {
 protected:
  LocalHttpServer server{{
      {"/ok", {200, "the body", {}, {}}},
      {"/moved", {302, "", {{"Location", "/ok"}}, {}}},
      {"/to-file", {302, "", {{"Location", "file:///etc/hostname"}}, {}}},
      {"/slow", {200, "late", {}, milliseconds(4000)}},
      {"/teapot", {418, "a body that is never handed out", {}, {}}},
  }};
  CurlHttpService http;
};

TEST_F(CurlHttpServiceTest, SuccessComesOnAWorkerThreadWithTheBody) {
  const Reply reply = Fetch(http, std::make_shared<Request>(server.Url("/ok")));
  EXPECT_TRUE(reply.success);
  EXPECT_EQ(reply.text, "the body");
  EXPECT_NE(reply.thread, std::this_thread::get_id());
}

TEST_F(CurlHttpServiceTest, StatusOf400OrMoreIsAnError) {
  const Reply reply = Fetch(http, std::make_shared<Request>(server.Url("/teapot")));
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.text, "HTTP status 418");
}

TEST_F(CurlHttpServiceTest, RedirectsAreFollowedOnlyWhenAsked) {
  auto plain = std::make_shared<Request>(server.Url("/moved"));
  const Reply refused = Fetch(http, plain);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.text, "HTTP status 302 (this request does not follow redirects)");

  auto following = std::make_shared<Request>(server.Url("/moved"));
  following->follow_ = true;
  const Reply followed = Fetch(http, following);
  EXPECT_TRUE(followed.success) << followed.text;
  EXPECT_EQ(followed.text, "the body");

  // Followed or not, a redirect never leaves http and https.
  auto toFile = std::make_shared<Request>(server.Url("/to-file"));
  toFile->follow_ = true;
  EXPECT_FALSE(Fetch(http, toFile).success);
}

// The server answers /slow after 4 s with success: a transfer that ends
// as timed out shows that the bound held, without timing it here.
TEST_F(CurlHttpServiceTest, TheRequestsTimeoutIsHonoured) {
  auto request = std::make_shared<Request>(server.Url("/slow"));
  request->timeout_ = 1;
  const Reply reply = Fetch(http, request);
  EXPECT_FALSE(reply.success);
  EXPECT_NE(reply.text.find("timed out"), std::string::npos) << reply.text;
}

TEST_F(CurlHttpServiceTest, TheServicesDeadlineCutsTheRequestsTimeout) {
  http.SetDeadline(std::chrono::steady_clock::now() + milliseconds(300));
  const Reply reply = Fetch(http, std::make_shared<Request>(server.Url("/slow")));
  EXPECT_FALSE(reply.success);
  EXPECT_NE(reply.text.find("timed out"), std::string::npos) << reply.text;
  // Past the deadline a transfer does not start at all.
  const Reply late = Fetch(http, std::make_shared<Request>(server.Url("/ok")));
  EXPECT_FALSE(late.success);
  EXPECT_EQ(late.text, "no time left for the transfer");
  ASSERT_TRUE(http.WaitForTransfers(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  const auto outcomes = http.Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].timedOut);
  EXPECT_TRUE(outcomes[1].timedOut);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CurlHttpServiceTest, RequestsOutsideTheSafeFormAreRefused) {
  struct Case {
    std::string url;
    int32_t method;
    std::map<std::string, std::string> headers;
    std::string savePath;
    std::string error;
  };
  const std::string ok = server.Url("/ok");
  const Case cases[] = {
      {"file:///etc/hostname", 1, {}, "", "only http and https URLs are fetched"},
      {"gopher://127.0.0.1/", 1, {}, "", "only http and https URLs are fetched"},
      {"not a url", 1, {}, "", "only http and https URLs are fetched"},
      {ok, 2, {}, "", "request method 2 is not supported"},
      {ok, 1, {{"X-A", "b\r\nX-Injected: 1"}}, "", "not a valid header line"},
      {ok, 1, {{"Bad:Name", "v"}}, "", "not a valid header line"},
      {ok, 1, {}, "/tmp/somewhere", "saving a download to a file is not supported"},
  };
  for (const Case& c : cases) {
    auto request = std::make_shared<Request>(c.url);
    request->method_ = c.method;
    request->headers_ = c.headers;
    request->savePath_ = c.savePath;
    const Reply reply = Fetch(http, request);
    EXPECT_FALSE(reply.success) << c.url;
    EXPECT_NE(reply.text.find(c.error), std::string::npos) << reply.text;
  }
  // Nothing of the refused requests reached the server.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CurlHttpServiceTest, HeadersOfTheRequestAreSent) {
  auto request = std::make_shared<Request>(server.Url("/ok"));
  request->headers_ = {{"X-Lumen-Test", "42"}};
  EXPECT_TRUE(Fetch(http, request).success);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("X-Lumen-Test: 42"), std::string::npos);
}

TEST_F(CurlHttpServiceTest, CredentialsAreMaskedInTheOutcome) {
  auto request = std::make_shared<Request>("http://user:pa55@127.0.0.1:1/x?token=t0ken");
  (void)Fetch(http, request);
  // The outcome is recorded just after the callback returns.
  ASSERT_TRUE(http.WaitForTransfers(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  const auto outcomes = http.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].url.find("pa55"), std::string::npos) << outcomes[0].url;
  EXPECT_EQ(outcomes[0].url.find("t0ken"), std::string::npos) << outcomes[0].url;
}

TEST_F(CurlHttpServiceTest, ShutdownCancelsTransfersInFlightAndRefusesNewOnes) {
  auto callback = std::make_shared<Callback>();
  std::future<Reply> reply = callback->future();
  std::shared_ptr<cp::RequestInterface> r = std::make_shared<Request>(server.Url("/slow"));
  std::shared_ptr<cp::ResponseCallback> c = callback;
  ASSERT_TRUE(http.request(r, c));
  std::this_thread::sleep_for(milliseconds(200));
  // Shutdown joins the worker: had the transfer not been cancelled, the
  // server's late success would be the reply.
  http.Shutdown();
  ASSERT_EQ(reply.wait_for(milliseconds(0)), std::future_status::ready);
  const Reply cancelled = reply.get();
  EXPECT_FALSE(cancelled.success);
  EXPECT_NE(cancelled.text.find("cancelled"), std::string::npos) << cancelled.text;

  const Reply refused = Fetch(http, std::make_shared<Request>(server.Url("/ok")));
  EXPECT_FALSE(refused.success);
  EXPECT_NE(refused.text.find("exiting"), std::string::npos);
}

}  // namespace
}  // namespace lumen::cli
